// "measure_mix" and "measure_audio": the agent hears in numbers. Both read
// the document once, before the measurement they await (Engine/Measure, on
// the waveform cache), and change nothing. Report keys are the records'
// field names; optional levels the report lacks are left out, never null.

#include "Agent/Executor/Tools/Delivery/SoundMeasureTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Project/ProjectStore.h"

#include <QFileInfo>
#include <QPointer>

namespace SoundMeasureTools {
namespace {

using ToolOutput::fail;
using ToolOutput::json;

// What "measure_audio" measures: a file from a source second, for a
// length or to its end.
struct Target {
  QUrl url;
  double start = 0;
  std::optional<double> duration;
};

const AudioClip* audioClipById(const ProjectState& s, const QString& idText) {
  for (const AudioClip& a : s.audio)
    if (ToolInput::matchesIdText(idText, a.id)) return &a;
  return nullptr;
}

Target ofAudioClip(const AudioClip& a) {
  return {a.sourceURL, a.sourceStart, a.timelineEnd() - a.timelineStart};
}

// The first rule of audioItemId, clipId, path that names a file.
std::optional<Target> chooseTarget(const QJsonObject& input, const ProjectState& s) {
  if (const auto id = ToolInput::text(input, QStringLiteral("audioItemId")))
    if (const AudioClip* a = audioClipById(s, *id)) return ofAudioClip(*a);
  if (const auto id = ToolInput::text(input, QStringLiteral("clipId")))
    for (const VideoClip& c : s.clips) {
      if (!ToolInput::matchesIdText(*id, c.id)) continue;
      if (c.linkID)
        for (const AudioClip& a : s.audio)
          if (a.linkID == c.linkID) return ofAudioClip(a);
      // The clip's own sound, in source seconds: speed plays no part.
      return Target{c.sourceURL, c.sourceStart, c.sourceDuration};
    }
  if (const auto path = ToolInput::text(input, QStringLiteral("path")))
    return Target{QUrl::fromLocalFile(FileTools::expandTilde(*path)), 0, std::nullopt};
  return std::nullopt;
}

QCoro::Task<ToolResult> measureMix(ToolContext context, QJsonObject input) {
  const auto from = ToolInput::number(input, QStringLiteral("fromSeconds"));
  const auto to = ToolInput::number(input, QStringLiteral("toSeconds"));
  if (!from || !to || !(*to > *from))
    co_return fail(QStringLiteral("fromSeconds and toSeconds required, with to > from"));
  // The report measures this copy: edits made while it runs do not reach it.
  ProjectState state = context.store->state();
  QCoro::Task<Measure::MixReport> measuring = Measure::mix(std::move(state), *from, *to);
  const Measure::MixReport report = co_await std::move(measuring);
  co_return json(report.toJson());
}

QCoro::Task<ToolResult> measureAudio(ToolContext context, QJsonObject input) {
  const ProjectState state = context.store->state();
  const std::optional<Target> target = chooseTarget(input, state);
  if (!target) co_return fail(QStringLiteral("Pass audioItemId, clipId, or path"));
  // A path the model names is read only within the read rule; the
  // project's own clips play files the user chose.
  if (!target->duration)
    if (const auto refused = FileTools::refusal(target->url.toLocalFile(), state))
      co_return json(FileTools::refusalResult(*refused));
  const QString source = QFileInfo(target->url.toLocalFile()).fileName();
  QCoro::Task<std::optional<Measure::AudioLevels>> measuring =
      Measure::audio(target->url, target->start, target->duration);
  const std::optional<Measure::AudioLevels> levels = co_await std::move(measuring);
  if (!levels) co_return fail(QStringLiteral("No audio to measure in ") + source);
  QJsonObject out = levels->toJson();
  out.insert(QStringLiteral("source"), source);
  out.insert(QStringLiteral("note"), SoundMeasureTools::snrNote(levels->snrDb));
  co_return json(out);
}

}  // namespace
}  // namespace SoundMeasureTools

namespace SoundMeasureTools {

QString snrNote(double snrDb) {
  return QStringLiteral("SNR ") + ToolOutput::decimalText(snrDb) +
         (snrDb < 15 ? QStringLiteral(" dB — audible room noise. Boosting this will bring the "
                                      "noise up with the voice.")
                     : QStringLiteral(" dB."));
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "measure_mix",
          R"(Reports what can actually be HEARD between two timeline seconds: every audio item in the window at the level it lands in the mix (volume and mutes folded in), the loudest foreground source, the loudest bed, and the separation between them. Separation is the number that matters: under 3 dB a line is inaudible under the music; 10-15 dB is comfortable. Run it over every section with dialogue before calling an edit finished: a buried line looks fine on the timeline and in the waveform.)",
          {number("fromSeconds", R"(Window start on the timeline)"),
           number("toSeconds", R"(Window end)")},
          {"fromSeconds", "toSeconds"}),
      {.body = measureMix, .readOnly = true});
  table.add(
      tool(
          "measure_audio",
          R"(Levels for one audio item, a video clip's linked audio, or a media file: speech level (90th percentile), noise floor (10th percentile), peak, RMS and signal-to-noise ratio, in dBFS. A signal-to-noise ratio under about 15 dB means audible room noise; a speech level below about -30 dBFS will not sit over music. Use it to compare takes, find a recording that needs help, or check a source before placing it. One of audioItemId, clipId or path names the sound.)",
          {string("audioItemId", R"(Timeline audio item id)"),
           string("clipId", R"(Video clip id — measures its linked audio)"),
           string("path", R"(Or an absolute file path)")}),
      {.body = measureAudio, .readOnly = true});
}

}  // namespace SoundMeasureTools
