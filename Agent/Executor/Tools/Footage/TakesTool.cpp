// "find_repeated_takes": the agent's view of the repeated attempts at one
// line, so it can keep one take and ripple-delete the rest. The target is
// a timeline video clip or audio item ("clipId", parsed as a UUID in either
// letter case) or a library file ("mediaId", its id text exactly); a
// "clipId" that is no UUID is passed over for "mediaId", one that names no
// item is not. Times come back in the target's basis: a clip's timeline
// seconds corrected for its trim and speed, an audio item's for its trim,
// a library file's source seconds.
//
// Only a transcript already cached is read (get_transcript makes one).
// Decoding it and the detection run on the footage pool, so a long
// interview does not hold up the window; the answer is built on the main
// thread.

#include "Agent/Executor/Tools/Footage/TakesTool.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/FootageWork.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/SpeechMap.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/Text/Characters.h"

#include <qcoro/qcorofuture.h>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <optional>

namespace TakesTool {
namespace {

using ToolOutput::fail;
using ToolOutput::json;

using TakesTool::Target;

const QString kNeedTarget =
    QStringLiteral("Provide clipId (timeline clip) or mediaId (library asset)");
const QString kNoTranscript = QStringLiteral(
    "No transcript yet for that source \u2014 call get_transcript first (it transcribes).");

Target ofVideo(const VideoClip& c) {
  return {c.sourceURL, TranscriptTools::Span::ofClip(c),
          QStringLiteral("timeline seconds, adjusted for trim and speed")};
}

Target ofAudio(const AudioClip& a) {
  return {a.sourceURL, TranscriptTools::Span::ofClip(a),
          QStringLiteral("timeline seconds, adjusted for trim")};
}

Target ofAsset(const MediaAsset& m) {
  return {m.url, TranscriptTools::Span::ofFile(m), QStringLiteral("source seconds")};
}

std::optional<Target> resolve(const QJsonObject& input, const ProjectState& s) {
  if (const std::optional<QUuid> clipId = ToolInput::id(input, QStringLiteral("clipId"))) {
    for (const VideoClip& c : s.clips)
      if (c.id == *clipId) return ofVideo(c);
    for (const AudioClip& a : s.audio)
      if (a.id == *clipId) return ofAudio(a);
    return std::nullopt;
  }
  const std::optional<QString> mediaId = ToolInput::text(input, QStringLiteral("mediaId"));
  if (!mediaId) return std::nullopt;
  for (const MediaAsset& m : s.library)
    if (ToolInput::matchesIdText(*mediaId, m.id)) return ofAsset(m);
  return std::nullopt;
}

// What the worker found: nothing when the file has no cached transcript.
using Detected = std::optional<QList<TakeDetection::Group>>;

Detected detect(const QUrl& file) {
  const std::optional<Transcript> transcript = Transcription::cached(file);
  if (!transcript) return std::nullopt;
  const std::optional<SpeechMap::Entry> map = SpeechMap::build(*transcript);
  if (!map) return QList<TakeDetection::Group>{};
  return TakeDetection::groups(*transcript, *map, TakesTool::kSimilarity,
                               TakesTool::kNeighbourhood);
}

QCoro::Task<ToolResult> findRepeatedTakes(ToolContext context, QJsonObject input) {
  const std::optional<Target> target = resolve(input, context.store->state());
  if (!target) co_return fail(kNeedTarget);
  const QUrl file = target->file;
  QFuture<Detected> detecting = FootageWork::pool().run([file] { return detect(file); });
  const Detected groups = co_await detecting;
  if (!groups) co_return fail(kNoTranscript);
  co_return json(TakesTool::answer(*groups, *target));
}

}  // namespace
}  // namespace TakesTool

namespace TakesTool {

QJsonObject answer(const QList<TakeDetection::Group>& groups, const Target& target) {
  const TranscriptTools::Span& span = target.span;
  QJsonArray kept;
  for (const TakeDetection::Group& group : groups) {
    QJsonArray takes;
    for (const TakeDetection::Take& t : group.takes) {
      if (span.onTimeline && !(t.end > span.sourceStart && span.sourceEnd > t.start)) continue;
      takes.append(QJsonObject{{"text", Characters::first(t.text, kTextCharacters)},
                               {"start", ToolOutput::r3(span.reported(t.start))},
                               {"end", ToolOutput::r3(span.reported(t.end))},
                               {"fillers", t.fillers},
                               {"pauses", t.internalPauses},
                               {"endsCleanly", t.endsCleanly},
                               {"score", t.score},
                               {"recommended", t.recommended}});
    }
    if (takes.size() >= 2) kept.append(QJsonObject{{"takes", takes}});
  }
  if (kept.isEmpty())
    return {{"groups", QJsonArray{}},
            {"note", QStringLiteral("No repeated takes found \u2014 nothing to pick between.")}};
  return {{"timeBasis", target.timeBasis},
          {"scoring", QStringLiteral("10 - 2*fillers - 1*pauses(+/-)completeness - durationDrift; "
                                     "highest = recommended. You may overrule with reason.")},
          {"groups", kept},
          {"note", QStringLiteral("Keep one take per group (usually the recommended one), "
                                  "ripple_delete the rest so the timeline closes up. Say which "
                                  "take won and why, briefly.")}};
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "find_repeated_takes",
          R"(Finds sentences the speaker said more than once (multiple takes) and scores each take on fillers, internal pauses, completeness and duration sanity. Returns take groups with spans (timeline seconds for clips, source seconds for assets) and a recommended keeper per group. Keep one take per group and remove the rest with ripple_delete. The source must be transcribed first (get_transcript does that).)",
          {string(
               "clipId",
               R"(Id of a timeline video clip or audio item (times come back in timeline seconds))"),
           string("mediaId", R"(Or: library asset id (times stay in source seconds))")}),
      {.body = findRepeatedTakes, .readOnly = true, .chipLabel = fixed("Comparing the takes")});
}

}  // namespace TakesTool
