// "inspect_motion": a contact sheet of the edited timeline across one motion
// clip, with the clip's meter and a verdict. Writes nothing.

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Motion/MotionSpecIntake.h"
#include "Agent/Executor/Tools/Motion/MotionTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Json.h"

#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace MotionTools {

namespace {

constexpr int kDefaultTiles = 12;
constexpr int kFewestTiles = 4;
constexpr int kMostTiles = 20;
constexpr double kFrozenPercent = 30;

const QString kNotFound = QStringLiteral(
    "Motion clip not found — pass a clipId from create_motion_clip or get_project_state");

QString sheetText(const QString& name, const QStringList& labels, const QJsonObject& meter) {
  const QString meterText =
      findNonFinite(meter) ? QStringLiteral("{}")
                           : QString::fromUtf8(QJsonDocument(meter).toJson(QJsonDocument::Compact));
  return QStringLiteral("Motion contact sheet of \"") + name +
         QStringLiteral(
             "\", reading order left to right then down; tiles are dense through the entrance "
             "and exit, sparse through the hold. Tile times (clip-local seconds): [") +
         labels.join(QStringLiteral(", ")) +
         QStringLiteral(
             "]. Judge: does every element ARRIVE (not pop), is the type phone-sized, does "
             "anything collide, is everything gone by the last tile? Meter: ") +
         meterText;
}

}  // namespace

SheetMaker sheetMaker(const ToolContext& context) {
  const std::shared_ptr<const Seams>& set = ToolServices::of(context).motionTools;
  if (set && set->sheet) return set->sheet;
  return [](ProjectState state, QList<double> times) {
    return FrameCapture::contactSheet(std::move(state), std::move(times));
  };
}

QString verdict(const MotionMeter& meter) {
  const bool lintErrors = std::any_of(meter.lintIssues.begin(), meter.lintIssues.end(),
                                      [](const MotionIssue& i) { return i.severity == u"error"; });
  const bool frozen = meter.deadPercent >= kFrozenPercent;
  if (meter.deadPercent < kFrozenPercent && !lintErrors)
    return QStringLiteral("passes the meter — judge the sheet, then finish");
  return QStringLiteral("needs ONE correction pass: ") +
         (frozen
              ? QStringLiteral(
                    "too much of it is frozen (add a camera drift, stagger, or shorten the hold)")
              : QStringLiteral("fix the lint errors"));
}

int tileCount(const QJsonObject& input) {
  const std::optional<double> asked = ToolInput::number(input, QStringLiteral("count"));
  if (!asked || std::isnan(*asked)) return kDefaultTiles;
  return int(std::clamp(std::trunc(*asked), double(kFewestTiles), double(kMostTiles)));
}

QStringList tileLabels(const QList<double>& sheetTimes, double timelineStart) {
  QStringList labels;
  for (double t : sheetTimes) labels.append(QString::asprintf("%.2f", t - timelineStart));
  return labels;
}

QCoro::Task<ToolResult> inspectMotion(ToolContext context, QJsonObject input) {
  const QPointer<ProjectStore> store(context.store);
  const auto clipID = ToolInput::idText(input, QStringLiteral("clipId"));
  const ProjectState state = store->state();
  const int index = clipID ? EditTools::motionIndexByText(state, *clipID) : -1;
  if (index < 0) co_return ToolResult::fromJson(ToolOutput::error(kNotFound));
  const MotionClip clip = state.motions.at(index);

  const MotionMeter meter =
      MotionMeter::measure(clip.spec, MotionSpecIntake::canvas(state), MotionSpecIntake::kLintFps);
  QJsonObject dictionary = meter.dictionary();
  dictionary.insert("clipId", *clipID);
  dictionary.insert("verdict", verdict(meter));

  QList<double> times =
      MotionMeter::sampleTimes(clip.spec, tileCount(input), MotionSpecIntake::kLintFps);
  for (double& t : times) t += clip.timelineStart;

  // The document as it is now: the whole edited timeline is drawn.
  QCoro::Task<Result<FrameCapture::Sheet>> drawing =
      FrameCapture::answered(sheetMaker(context)(store ? store->state() : state, std::move(times)));
  const Result<FrameCapture::Sheet> drawn = co_await std::move(drawing);
  if (!drawn) {
    dictionary.insert("sheetError", drawn.error().errorDescription());
    co_return ToolResult::fromJson(dictionary);
  }
  const FrameCapture::Sheet& sheet = *drawn;
  co_return ToolResult::image(
      sheet.jpegBase64, QStringLiteral("image/jpeg"),
      sheetText(clip.name, tileLabels(sheet.times, clip.timelineStart), dictionary));
}

}  // namespace MotionTools
