#include "Agent/Executor/Tools/Footage/SurveyTool.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <optional>

namespace SurveyTool {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

constexpr int kDefaultTiles = 20;

// "count" as a whole number (cut toward zero), 20 when absent. Held to a
// range the sheet's own 4…35 clamp then narrows, so a huge value cannot
// overflow the conversion.
int tileCount(const QJsonObject& input) {
  const std::optional<double> asked = ToolInput::number(input, QStringLiteral("count"));
  if (!asked) return kDefaultTiles;
  return int(std::clamp(std::trunc(*asked), -1.0, 1000.0));
}

bool isUnder(const QString& resolved, const QString& root) {
  return !root.isEmpty() && resolved.startsWith(root + QLatin1Char('/'));
}

// Why a "path" survey may not look at `path`, as the tool answers it:
// the read rule's refusal, or "No file at ..." when nothing is there.
// Blocking (file-system reads): on a worker.
std::optional<QJsonObject> pathRefusal(const QString& path, const ProjectState& project,
                                       const QString& references) {
  if (!isUnder(FileTools::resolvedPath(path), references))
    if (const std::optional<QString> refused = FileTools::refusal(path, project))
      return FileTools::refusalResult(*refused);
  if (!QFileInfo::exists(path)) return ToolOutput::error(QStringLiteral("No file at ") + path);
  return std::nullopt;
}

struct Target {
  bool timeline = true;
  QString path;  // file surveys
  FrameCapture::Allowance allowed;
};

QCoro::Task<ToolResult> surveyFootage(ToolContext context, QJsonObject input) {
  const std::optional<double> from = ToolInput::number(input, QStringLiteral("fromSeconds"));
  const std::optional<double> to = ToolInput::number(input, QStringLiteral("toSeconds"));
  const int count = tileCount(input);
  const ProjectState state = context.store ? context.store->state() : ProjectState{};

  Target target;
  const std::optional<QString> id = ToolInput::idText(input, QStringLiteral("mediaId"));
  const std::optional<QString> given = ToolInput::text(input, QStringLiteral("path"));
  if (id) {
    const auto asset =
        std::find_if(state.library.begin(), state.library.end(),
                     [&](const MediaAsset& a) { return ToolInput::matchesIdText(*id, a.id); });
    if (asset == state.library.end())
      co_return fail(QStringLiteral("No library asset with that id"));
    if (!asset->hasVideo)
      co_return fail(QStringLiteral("That asset has no video; use get_transcript for audio"));
    target = {false, asset->url.toLocalFile(), FrameCapture::belongsToProject(state)};
  } else if (given && !given->isEmpty()) {
    const QString path = FileTools::expandTilde(*given);
    const QString references = referencesFolder();
    // Named, not a temporary of the co_await (see CaptureTools).
    QFuture<std::optional<QJsonObject>> judging = QtConcurrent::run(
        [path, state, references] { return pathRefusal(path, state, references); });
    if (const std::optional<QJsonObject> refused = co_await judging) co_return json(*refused);
    target = {false, path, pathAllowance(state, references)};
  }

  QCoro::Task<Result<FrameCapture::Sheet>> drawing = FrameCapture::answered(
      target.timeline ? FrameCapture::contactSheet(state, from, to, count)
                      : FrameCapture::contactSheet(target.path, target.allowed, from, to, count));
  const Result<FrameCapture::Sheet> sheet = co_await std::move(drawing);
  if (!sheet) co_return json(ToolFailure::result(sheet.error(), QStringLiteral("survey_footage")));
  co_return ToolResult::image(sheet->jpegBase64, QStringLiteral("image/jpeg"),
                              sheetText(sheet->times, target.timeline));
}

}  // namespace

QString sheetText(const QList<double>& times, bool timeline) {
  QStringList written;
  for (double t : times) written.append(ToolOutput::decimalText(t));
  return QStringLiteral("Contact sheet, reading order left to right then down. Tile timestamps (") +
         (timeline ? QStringLiteral("timeline seconds") : QStringLiteral("source seconds")) +
         QStringLiteral("): [") + written.join(QStringLiteral(", ")) + QStringLiteral("]");
}

FrameCapture::Allowance pathAllowance(ProjectState project, QString references) {
  return [project = std::move(project), references = std::move(references)](const QString& path) {
    return isUnder(FileTools::resolvedPath(path), references) ||
           !FileTools::refusal(path, project).has_value();
  };
}

QString referencesFolder() {
  return FileTools::resolvedPath(AppPaths::dataRoot() + QStringLiteral("/references"));
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "survey_footage",
          R"(Shows many frames in ONE image: a contact sheet of evenly spaced, timecoded thumbnails across a time range. THE way to understand footage before cutting it: one call covers a whole vlog or raw file. From the sheet, pick moments, re-survey a narrower range, or capture a single frame with capture_frame. With mediaId it samples a library file in source seconds; with path a file on disk (such as the referencePath analyze_reference returned, one shot at a time with 24-35 thumbnails to read its motion); otherwise the timeline. Range defaults: 0 to the full duration. Thumbnails 4-35, default 20.)",
          {string("mediaId", R"(Survey a library asset instead of the timeline)"),
           string(
               "path",
               R"(Or a file on this computer, such as the referencePath that analyze_reference returned. Survey one shot at a time with count 24-35 to read its motion frame by frame.)"),
           number("fromSeconds", R"(Range start; defaults to 0)"),
           number("toSeconds", R"(Range end; defaults to the full duration)"),
           number("count", R"(Thumbnails, 4-35; default 20)")}),
      {.body = surveyFootage,
       .readOnly = true,
       .parallelSafe = true,
       .chipLabel = fixed("Surveying the footage")});
}

}  // namespace SurveyTool
