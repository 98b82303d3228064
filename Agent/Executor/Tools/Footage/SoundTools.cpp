// "detect_sounds": the classifier windows of a file (SoundEvents, cached per
// file version, one shared analysis per file), kept where they overlap the
// window, merged into labelled events at the asked confidence and ranked.
//
// The document is read once, before the one await. A timeline clip's
// missing bounds come from its trimmed source range; an asset's and a
// path's stay open. Given bounds are never clamped or reordered, so bounds
// in the wrong order simply keep nothing. A path the model names goes by the
// read rule (FileTools) before the file is looked at.

#include "Agent/Executor/Tools/Footage/SoundTools.h"

#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/Decimals.h"
#include "Engine/Sound/SoundEvents.h"

#include <QFileInfo>
#include <QJsonArray>

#include <limits>
#include <stdexcept>

namespace SoundTools {
namespace {

using ToolOutput::json;

struct Target {
  QUrl file;
  QString name;
  std::optional<double> from;
  std::optional<double> to;
  bool byPath = false;
};

// The first of mediaId, clipId (video clips, then audio clips) and path that
// names something; an id that matches nothing lets the next key try.
std::optional<Target> chooseTarget(const QJsonObject& input, const ProjectState& s) {
  const auto from = ToolInput::number(input, QStringLiteral("fromSeconds"));
  const auto to = ToolInput::number(input, QStringLiteral("toSeconds"));
  if (const auto id = ToolInput::text(input, QStringLiteral("mediaId")))
    for (const MediaAsset& m : s.library)
      if (ToolInput::matchesIdText(*id, m.id)) return Target{m.url, m.name, from, to};
  if (const auto id = ToolInput::text(input, QStringLiteral("clipId"))) {
    const auto ofRange = [&](const QUrl& url, const QString& name, double start, double length) {
      return Target{url, name, from.value_or(start), to.value_or(start + length)};
    };
    for (const VideoClip& c : s.clips)
      if (ToolInput::matchesIdText(*id, c.id))
        return ofRange(c.sourceURL, c.name, c.sourceStart, c.sourceDuration);
    for (const AudioClip& a : s.audio)
      if (ToolInput::matchesIdText(*id, a.id))
        return ofRange(a.sourceURL, a.name, a.sourceStart, a.sourceDuration);
  }
  if (const auto path = ToolInput::text(input, QStringLiteral("path"))) {
    const QString expanded = FileTools::expandTilde(*path);
    return Target{QUrl::fromLocalFile(expanded), QFileInfo(expanded).fileName(), from, to, true};
  }
  return std::nullopt;
}

QJsonObject eventJson(const SoundEvents::Event& e) {
  return {{"label", e.label}, {"start", e.start}, {"end", e.end}, {"confidence", e.confidence}};
}

QCoro::Task<ToolResult> detectSounds(ToolContext context, QJsonObject input) {
  const ProjectState state = context.store->state();
  const std::optional<Target> target = chooseTarget(input, state);
  if (!target) co_return json(ToolOutput::error(QStringLiteral("Pass mediaId, clipId, or path")));
  if (target->byPath)
    if (const auto refused = FileTools::refusal(target->file.toLocalFile(), state))
      co_return json(FileTools::refusalResult(*refused));
  const double minConfidence =
      ToolInput::clamped(input, QStringLiteral("minConfidence"), 0.5, 0.05, 1.0);

  QCoro::Task<SoundEvents::Result> analysing = SoundEvents::analyzedWindows(target->file);
  const SoundEvents::Result analysed = co_await std::move(analysing);
  if (!analysed.ok())
    co_return json(ToolFailure::result(
        std::make_exception_ptr(std::runtime_error(analysed.failure.text().toStdString())),
        QStringLiteral("detect_sounds")));

  const double low = target->from.value_or(-std::numeric_limits<double>::infinity());
  const double high = target->to.value_or(std::numeric_limits<double>::infinity());
  QList<SoundEvents::Window> kept;
  for (const SoundEvents::Window& w : *analysed.windows)
    if (w.end > low && w.start < high) kept.append(w);
  const QList<SoundEvents::Event> events = SoundEvents::merge(kept, minConfidence);

  QJsonArray listed;
  for (qsizetype i = 0; i < std::min(events.size(), SoundTools::kMostEvents); ++i)
    listed.append(eventJson(events[i]));
  QJsonArray dominant;
  for (const SoundEvents::Ranking& r :
       SoundEvents::dominantLabels(events, SoundTools::kDominantLabels))
    dominant.append(QJsonObject{
        {"label", r.label}, {"seconds", Decimals::round(r.seconds, 1)}, {"peak", r.peak}});

  QJsonObject out{{"source", target->name},
                  {"timeBasis", "source seconds"},
                  {"minConfidence", minConfidence},
                  {"eventCount", events.size()},
                  {"events", listed},
                  {"dominant", dominant}};
  if (events.isEmpty())
    out.insert("note", QStringLiteral("Nothing above ") + ToolOutput::decimalText(minConfidence) +
                           QStringLiteral(" confidence in that window."));
  else if (events.size() > SoundTools::kMostEvents)
    out.insert("note",
               QStringLiteral("Showing %1 of %2 events \u2014 raise minConfidence or narrow "
                              "the window.")
                   .arg(SoundTools::kMostEvents)
                   .arg(events.size()));
  co_return json(out);
}

}  // namespace
}  // namespace SoundTools

namespace SoundTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "detect_sounds",
          R"(Listens to a file with an on-device sound classifier that knows exactly four labels: speech, music, noise and silence (no other class, such as laughter or applause, exists). Returns merged time ranges per label with confidence, plus the dominant labels. Runs offline and is cached per file. Use it to find music already baked into footage, silences to cut on, or the noise that ruined a take. A timeline clip is analysed through its source, windowed to the trimmed range. minConfidence 0-1, default 0.5.)",
          {string("mediaId", R"(Library asset id)"),
           string("clipId",
                  R"(A timeline clip or audio item (its source, windowed to the trimmed range))"),
           string("path", R"(Absolute path to any media file)"),
           number("fromSeconds", R"(Window start, source seconds)"),
           number("toSeconds", R"(Window end, source seconds)"),
           number("minConfidence", R"(0-1, default 0.5)")}),
      {.body = detectSounds, .readOnly = true});
}

}  // namespace SoundTools
