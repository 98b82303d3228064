// "trim_clip": moves the in edge, the out edge or both of one footage clip
// with the semantics of the timeline's trim handles. A new in point alone is
// a head trim (the out point stays on the same source frame); a new length is
// measured from the in point. Changed edges are moved out of spoken words;
// later material closes up behind the change unless "keepGap" is true; the
// linked sound follows. The whole edit is one undo step, and the result
// reports where the clip landed.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

using ToolOutput::fail;

using ToolOutput::r3;

constexpr double kShortest = 0.1;       // shortest clip; margin before the media's end
constexpr double kEdgeChanged = 0.001;  // source seconds
constexpr double kMaxSpeechShift = 0.75;
constexpr double kEditedEdge = 0.0005;  // timeline seconds
constexpr double kAfterEnd = 0.000001;
constexpr double kLandedTolerance = 0.02;

// Asks the speech guard about one changed edge; updates `edge` in place.
QCoro::Task<void> snapEdge(const SoundAnalysisPort::Answers* sound, double* edge,
                           const QString& name, const QUrl& url, QJsonArray* snapped,
                           QJsonArray* warnings) {
  const double requested = *edge;
  const std::optional<SoundAnalysisPort::SafeCut> cut =
      co_await sound->safeCut(requested, url, kMaxSpeechShift);
  if (!cut) co_return;
  *edge = cut->time;
  if (cut->moved)
    snapped->append(
        QJsonObject{{"edge", name}, {"requested", r3(requested)}, {"landed", r3(cut->time)}});
  if (cut->note) warnings->append(name + QStringLiteral(" edge: ") + *cut->note);
}

QCoro::Task<ToolResult> trimClip(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  ProjectStore& store = *context.store;
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  if (input.isEmpty() || !idText) co_return fail(QStringLiteral("clipId required"));
  int index = EditTools::clipIndexByText(store.state(), *idText);
  if (index < 0) co_return fail(QStringLiteral("Clip not found"));
  const VideoClip clip = store.state().clips.at(index);
  if (DocumentQueries::isItemLocked(store.state(), clip.id))
    co_return fail(QStringLiteral("That clip's track is locked"));

  const std::optional<double> mediaLength = EditTools::mediaLength(store.state(), clip.sourceURL);
  const bool snapToSpeech =
      ToolInput::boolean(input, QStringLiteral("snapToSpeech")).value_or(true);
  const bool keepGap = ToolInput::boolean(input, QStringLiteral("keepGap")).value_or(false);

  const double oldStart = clip.sourceStart;
  const double oldEnd = clip.sourceStart + clip.sourceDuration;
  double newStart = ToolInput::number(input, QStringLiteral("sourceStart")).value_or(oldStart);
  double newEnd = oldEnd;
  if (const auto d = ToolInput::number(input, QStringLiteral("sourceDuration")))
    newEnd = newStart + (*d <= kShortest ? kShortest : *d);
  if (mediaLength) {
    newStart = std::min(std::max(newStart, 0.0), std::max(*mediaLength - kShortest, 0.0));
    newEnd = std::min(newEnd, *mediaLength);
  }
  if (!(newEnd - newStart >= kShortest))
    co_return fail(QStringLiteral("Requested trim leaves less than 0.1s of clip"));

  QJsonArray snapped;
  QJsonArray warnings;
  if (snapToSpeech) {
    const SoundAnalysisPort::Answers sound = SoundAnalysisPort::of(context);
    if (std::abs(newStart - oldStart) > kEdgeChanged)
      co_await snapEdge(&sound, &newStart, QStringLiteral("in"), clip.sourceURL, &snapped,
                        &warnings);
    if (std::abs(newEnd - oldEnd) > kEdgeChanged)
      co_await snapEdge(&sound, &newEnd, QStringLiteral("out"), clip.sourceURL, &snapped,
                        &warnings);
    if (!(newEnd - newStart >= kShortest))
      co_return fail(QStringLiteral(
          "After snapping to speech gaps the clip would be under 0.1s — the requested range sits "
          "inside one word. Widen the range or pass snapToSpeech: false."));
  }

  // The document may have changed while the speech guard answered.
  const ProjectState& now = store.state();
  index = -1;
  for (qsizetype i = 0; i < now.clips.size(); ++i)
    if (now.clips.at(i).id == clip.id) index = int(i);
  if (index < 0)
    co_return fail(QStringLiteral(
        "The clip was removed while the trim waited for speech timing — nothing was trimmed."));

  bool linkedAudioMirrored = false;
  if (clip.linkID) {
    const auto partner = std::find_if(now.audio.begin(), now.audio.end(),
                                      [&](const AudioClip& a) { return a.linkID == clip.linkID; });
    if (partner != now.audio.end()) {
      linkedAudioMirrored =
          partner->sourceURL == clip.sourceURL && !now.lockedAudioTracks.contains(partner->track);
      if (!linkedAudioMirrored)
        warnings.append(QStringLiteral(
            "Linked audio could NOT take this trim (different source or locked lane) — check the "
            "audio under this clip."));
    }
  }

  const double rate = clip.playRate();
  double appliedHead = 0;
  double appliedTail = 0;
  const EditTools::Edit::Outcome outcome = edit.apply(store, [&](ProjectState& s) {
    const double head = (newStart - oldStart) / rate;
    if (std::abs(head) > kEditedEdge) {
      appliedHead = keepGap ? EditorOps::applyTrim(clip.id, EditorOps::TrimEdge::leading, head,
                                                   mediaLength, s)
                            : EditorOps::applyRippleTrim(clip.id, EditorOps::TrimEdge::leading,
                                                         head, mediaLength, s);
    }
    const auto current = std::find_if(s.clips.begin(), s.clips.end(),
                                      [&](const VideoClip& c) { return c.id == clip.id; });
    if (current != s.clips.end()) {
      const double tail = ((newEnd - newStart) - current->sourceDuration) / current->playRate();
      if (std::abs(tail) > kEditedEdge) {
        if (keepGap) {
          appliedTail =
              EditorOps::applyTrim(clip.id, EditorOps::TrimEdge::trailing, tail, mediaLength, s);
        } else {
          const double end = current->timelineStart + current->effectiveDuration();
          appliedTail =
              EditorOps::applyTrim(clip.id, EditorOps::TrimEdge::trailing, tail, mediaLength, s);
          EditorOps::ripple(end + kAfterEnd, appliedTail, {}, s);
        }
      }
    }
    EditorOps::packPrimary(s, {.magnetic = context.magnetic});
  });
  if (outcome == EditTools::Edit::Outcome::cancelled)
    co_return fail(QStringLiteral("The trim was stopped before it applied — nothing changed."));

  const ProjectState& after = store.state();
  const auto landed = std::find_if(after.clips.begin(), after.clips.end(),
                                   [&](const VideoClip& c) { return c.id == clip.id; });
  if (landed == after.clips.end()) {
    // Not an error: the edit is in the history and one undo takes it back.
    co_return ToolResult::fromJson(QJsonObject{
        {"ok", true},
        {"clipVanished", true},
        {"note", QStringLiteral("The trim was committed, but the clip is no longer in the project "
                                "afterwards. Undo once to get it back, then check the timeline "
                                "before retrying.")}});
  }

  if (std::abs(appliedHead - (newStart - oldStart) / rate) > kLandedTolerance ||
      std::abs(landed->sourceStart + landed->sourceDuration - newEnd) > kLandedTolerance * rate)
    warnings.append(QStringLiteral(
        "The trim was clamped by a neighbor or the source length — read the landed values, not "
        "your requested ones."));

  QJsonObject result{
      {"ok", true},
      {"timelineStart", r3(landed->timelineStart)},
      {"timelineEnd", r3(landed->timelineStart + landed->effectiveDuration())},
      {"sourceStart", r3(landed->sourceStart)},
      {"sourceDuration", r3(landed->sourceDuration)},
      {"downstreamShiftSec", keepGap ? 0.0 : r3(appliedTail - appliedHead)},
      {"linkedAudioMirrored", linkedAudioMirrored},
  };
  if (!snapped.isEmpty()) result.insert("snappedToSpeech", snapped);
  if (!warnings.isEmpty()) result.insert("warnings", warnings);
  if (keepGap)
    result.insert("note", QStringLiteral("keepGap: content removed at the head leaves a gap where "
                                         "the clip used to start."));
  co_return ToolResult::fromJson(result);
}

}  // namespace

namespace TrimTool {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "trim_clip",
          R"(Trims a clip's edges with real editor semantics. sourceStart alone moves the IN edge while the out edge stays on the same content: a true head trim, not a slip edit. sourceDuration sets the length from the in edge. Both edges snap into gaps between transcript words by default, and downstream items close up (ripple trim). The result reports the landed start and end plus any snapping: the values you asked for may have been adjusted, so read what landed. keepGap true leaves the hole instead of rippling.)",
          {string("clipId", R"(Clip id)"),
           number("sourceStart", R"(Seconds into the source file where the clip should begin)"),
           number("sourceDuration", R"(Trimmed length in source seconds)"),
           boolean("snapToSpeech", R"(Snap moved edges into inter-word gaps (default true))"),
           boolean("keepGap",
                   R"(Leave the gap instead of rippling downstream closed (default false))")},
          {"clipId"}),
      {.body = trimClip, .chipLabel = fixed("Trimming a clip")});
}

}  // namespace TrimTool
