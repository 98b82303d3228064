// "assemble_cut": checks the call and every span first (asset, picture,
// times, length, and with speech snapping each edge moved out of spoken
// words by the speech guard), then lays the whole cut in one edit.
//
// Mode "replace" first takes V1's video clips away with the sound linked to
// them; sound on a locked audio track stays where it is, and the result
// says so. Mode "append" continues after the last item on V1. Each span
// starts where the one before it ended, by the placement rule
// (EditorOps::nearestFreeStart, never before that point), so a motion clip
// left on V1 is stepped over instead of overlapped. A file with sound gets a
// linked audio clip on the first unlocked audio track free under the span
// (EditorOps::openAudioTrack); when no track from A1 to A8 is, the call
// fails and changes nothing.
//
// Times in the result are rounded to the millisecond; times inside message
// texts are rounded the same way and written in their shortest form.

#include "Agent/Executor/Tools/Footage/AssembleCutTool.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/SpeechGuard.h"
#include "Platform/Text/Characters.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace AssembleCutTool {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using ToolOutput::decimalText;
using ToolOutput::r3;

constexpr double kTailRoom = 0.1;        // a start stays this far before the file's end
constexpr double kEdgeGuard = 0.05;      // edges this near the file's ends are never snapped
constexpr double kJumpTolerance = 0.05;  // source seconds skipped before a cut reads as a jump
constexpr double kSentenceMargin = 0.05;
constexpr qsizetype kSentenceQuote = 60;  // characters of a sentence quoted in a note
constexpr double kSteppedOver = 0.0005;   // seconds later than its turn: a span stepped over

const QString kJumpCutNote = QStringLiteral(
    "Adjacent spans from the same source with skipped material between them read as jump cuts "
    "\u2014 cover each with b-roll on V2 or own it as style.");
const QString kMotionAfterCut = QStringLiteral(
    "Motion/text clips on V1 were left in place after the new cut \u2014 move them to V2+ or "
    "delete them.");

QString spanError(qsizetype index, const QString& text) {
  return QStringLiteral("Span ") + QString::number(index) + QStringLiteral(": ") + text;
}
QString timeText(double seconds) { return decimalText(r3(seconds)); }

// One span as checked, in source seconds of its file.
struct Planned {
  MediaAsset asset;
  double start = 0;
  double end = 0;
  QJsonArray snap;  // edges speech snapping moved, in edge first
  QJsonArray notes;
};

// Asks the speech guard about one edge and takes its answer.
QCoro::Task<void> snapEdge(const SoundAnalysisPort::Answers* sound, double* edge, const char* name,
                           const QUrl& url, Planned* span) {
  const double requested = *edge;
  const std::optional<SoundAnalysisPort::SafeCut> cut =
      co_await sound->safeCut(requested, url, kMaxSpeechShift);
  if (!cut) co_return;  // no cached transcript: the edge stays
  *edge = cut->time;
  if (cut->moved)
    span->snap.append(QJsonObject{{"edge", QString::fromLatin1(name)},
                                  {"requested", r3(requested)},
                                  {"landed", r3(cut->time)}});
  if (cut->note) span->notes.append(*cut->note);
}

// The speech maps of one call's files, each read once (SpeechGuard::entry
// reads the file's and its transcript's stamps every time).
class SpeechMaps {
 public:
  const std::optional<SpeechMap::Entry>& of(const QUrl& url) const {
    auto it = maps_.find(url);
    if (it == maps_.end()) it = maps_.insert(url, SpeechGuard::entry(url));
    return *it;
  }

 private:
  mutable QHash<QUrl, std::optional<SpeechMap::Entry>> maps_;
};

// The first sentence of the file's speech map that the span starts inside
// (more than 0.05 s from either end), as a note.
std::optional<QString> midSentenceNote(const Planned& span, const SpeechMaps& maps) {
  const std::optional<SpeechMap::Entry> map = maps.of(span.asset.url);
  if (!map) return std::nullopt;
  for (const SpeechMap::Sentence& s : map->sentences) {
    if (!(s.start + kSentenceMargin < span.start && span.start < s.end - kSentenceMargin)) continue;
    return QStringLiteral("Starts mid-sentence (\"") + Characters::first(s.text, kSentenceQuote) +
           QStringLiteral("\u2026\" runs ") + timeText(s.start) + u'-' + timeText(s.end) +
           QStringLiteral("s) \u2014 widen to the sentence start unless this is deliberate.");
  }
  return std::nullopt;
}

struct Checked {
  std::optional<Planned> span;
  QString error;
};

// Steps 1 to 10 of one span, against the store's document as it stands
// when the span is checked.
QCoro::Task<Checked> checkSpan(qsizetype index, QJsonObject entry, bool snapToSpeech,
                               const ProjectStore* store, const SpeechMaps* maps,
                               const SoundAnalysisPort::Answers* sound) {
  const std::optional<QString> mediaId = ToolInput::text(entry, QStringLiteral("mediaId"));
  const int at = mediaId ? EditTools::assetIndexByText(store->state(), *mediaId) : -1;
  if (at < 0)
    co_return Checked{{}, spanError(index, QStringLiteral("no library asset with that mediaId"))};
  Planned span;
  span.asset = store->state().library.at(at);
  if (!span.asset.hasVideo)
    co_return Checked{
        {},
        spanError(index, span.asset.name + QStringLiteral(" has no video \u2014 place sounds with "
                                                          "add_media_to_timeline"))};
  const std::optional<double> askedStart =
      ToolInput::number(entry, QStringLiteral("sourceStartSec"));
  const std::optional<double> askedEnd = ToolInput::number(entry, QStringLiteral("sourceEndSec"));
  if (!askedStart || !askedEnd)
    co_return Checked{{},
                      spanError(index, QStringLiteral("sourceStartSec and sourceEndSec required"))};

  const double d = span.asset.duration;
  span.start = std::min(std::max(*askedStart, 0.0), std::max(d - kTailRoom, 0.0));
  span.end = std::min(std::max(*askedEnd, 0.0), d);
  if (!(span.end - span.start >= kShortestSpan))
    co_return Checked{{},
                      spanError(index, QStringLiteral("under 0.15s (") + timeText(span.start) +
                                           u'-' + timeText(span.end) + QStringLiteral("s of ") +
                                           span.asset.name + u')')};
  if (!snapToSpeech) co_return Checked{std::move(span), {}};

  const QUrl url = span.asset.url;
  if (span.start > kEdgeGuard) co_await snapEdge(sound, &span.start, "in", url, &span);
  if (span.end < d - kEdgeGuard) co_await snapEdge(sound, &span.end, "out", url, &span);
  if (!(span.end - span.start >= kShortestSpan))
    co_return Checked{
        {},
        spanError(index, QStringLiteral("after speech snapping it collapses below 0.15s \u2014 "
                                        "the range sits inside one word. Widen it."))};
  if (const std::optional<QString> note = midSentenceNote(span, *maps)) span.notes.append(*note);
  co_return Checked{std::move(span), {}};
}

// What the edit made, for the result.
struct Laid {
  QJsonArray items;
  QJsonArray jumpCuts;
  QList<qint64> lockedSoundTracks;  // tracks where linked sound was left behind, sorted
  bool noFreeAudioTrack = false;
  // Spans that a motion clip on V1 pushed later: where each would have
  // started and where it starts, timeline seconds.
  struct Stepped {
    qsizetype index = 0;
    double wanted = 0;
    double at = 0;
  };
  QList<Stepped> stepped;
};

// What a cut that met motion clips on V1 says: the spans that stepped over
// them (later than the span before them ended, the motion clip in the gap),
// else that the clips sit after the cut.
QString motionOnPrimaryWarning(const QList<Laid::Stepped>& stepped) {
  if (stepped.isEmpty()) return kMotionAfterCut;
  QStringList moves;
  for (const Laid::Stepped& m : stepped)
    moves.append(QStringLiteral("span ") + QString::number(m.index) +
                 QStringLiteral(" starts at ") + timeText(m.at) + QStringLiteral("s instead of ") +
                 timeText(m.wanted) + QStringLiteral("s"));
  return QStringLiteral(
             "Motion/text clips on V1 were left in place and the new cut steps over them, "
             "leaving them in gaps of the cut: ") +
         moves.join(QStringLiteral(", ")) +
         QStringLiteral(
             ". Move them to V2+ and close_gaps, or delete them and close_gaps, to make the "
             "cut continuous.");
}

// Mode "replace": V1's video clips and the sound linked to them go, apart
// from sound on a locked audio track (a removal leaves what sits on a
// locked track, as every edit does); transitions whose cut went with them
// go too.
void clearPrimary(ProjectState& s, Laid& laid) {
  QSet<QUuid> links;
  bool any = false;
  for (const VideoClip& c : s.clips) {
    if (c.track != 0) continue;
    any = true;
    if (c.linkID) links.insert(*c.linkID);
  }
  if (!any) return;
  // Thousands of removals outgrow the id indexes' change logs: they are
  // built again at the next lookup instead of logging each removal.
  s.clips.releaseIndex();
  s.audio.releaseIndex();
  s.clips.removeIf([](const VideoClip& c) { return c.track == 0; });
  QSet<qint64> left;
  s.audio.removeIf([&](const AudioClip& a) {
    if (!a.linkID || !links.contains(*a.linkID)) return false;
    if (!s.lockedAudioTracks.contains(a.track)) return true;
    left.insert(a.track);
    return false;
  });
  // With no video clip left on V1, every transition there has lost its
  // cut; the store prunes any other orphan after the edit.
  s.transitions.removeIf([](const Transition& t) { return t.track == 0; });
  laid.lockedSoundTracks = QList<qint64>(left.begin(), left.end());
  std::sort(laid.lockedSoundTracks.begin(), laid.lockedSoundTracks.end());
}

// Steps 4.1 to 4.3 on `s`; false, with `s` part-way changed, when a linked
// sound finds no free track (the caller then keeps its own document).
bool layCut(ProjectState& s, const QList<Planned>& plan, bool replace, Laid& laid) {
  if (replace) clearPrimary(s, laid);
  double cursor = replace ? 0 : DocumentQueries::endOfTrack(s, 0);
  // What a span may not overlap on V1: the motion clips left there, and
  // everything before the cursor (so the cut keeps its order).
  QList<EditorOps::Span> taken;
  for (const MotionClip& m : s.motions)
    if (m.track == 0) taken.append({m.timelineStart, m.timelineEnd()});
  taken.append({0, cursor});
  // The lanes the linked sound can take, with the only sound that can be in
  // its way: what reaches past the cursor and starts before the cut can
  // end. The cut ends by the cursor plus its length plus every motion clip
  // on V1 it may step over, each with the gap before it (shorter than the
  // longest span, or a span would have taken it). The same answers as the
  // whole document, found among fewer clips.
  double longest = 0;
  double reach = cursor;
  for (const Planned& p : plan) {
    longest = std::max(longest, p.end - p.start);
    reach += p.end - p.start;
  }
  for (const MotionClip& m : s.motions)
    if (m.track == 0 && m.timelineEnd() > cursor)
      reach += m.timelineEnd() - m.timelineStart + longest;
  ProjectState lanes;
  lanes.lockedAudioTracks = s.lockedAudioTracks;
  for (const AudioClip& a : s.audio)
    if (a.timelineEnd() > cursor && a.timelineStart < reach) lanes.audio.append(a);
  std::optional<QUrl> previousUrl;
  double previousEnd = 0;
  for (qsizetype i = 0; i < plan.size(); ++i) {
    const Planned& p = plan.at(i);
    const double length = p.end - p.start;
    taken.last().end = cursor;
    const double at = EditorOps::nearestFreeStart(cursor, length, taken);
    if (at > cursor + kSteppedOver) laid.stepped.append({i, cursor, at});

    VideoClip clip;
    clip.name = p.asset.name;
    clip.sourceURL = p.asset.url;
    clip.sourceStart = p.start;
    clip.sourceDuration = length;
    clip.timelineStart = at;
    clip.track = 0;
    clip.speed = 1;
    QJsonObject item{{"index", int(i)}, {"clipId", uuidText(clip.id)}};
    item.insert("timelineStart", r3(at));
    item.insert("timelineEnd", r3(at + length));
    item.insert("sourceStart", r3(p.start));
    item.insert("sourceEnd", r3(p.end));

    if (p.asset.hasAudio) {
      const std::optional<int> track = EditorOps::openAudioTrack(at, length, 0, lanes);
      if (!track) {
        laid.noFreeAudioTrack = true;
        return false;
      }
      const QUuid link = QUuid::createUuid();
      clip.linkID = link;
      clip.isMuted = true;
      AudioClip sound;
      sound.name = p.asset.name;
      sound.sourceURL = p.asset.url;
      sound.sourceStart = p.start;
      sound.sourceDuration = length;
      sound.timelineStart = at;
      sound.track = *track;
      sound.linkID = link;
      if (*track >= s.audioTrackCount) s.audioTrackCount = *track + 1;
      item.insert("audioItemId", uuidText(sound.id));
      lanes.audio.append(sound);
      s.audio.append(std::move(sound));
    }
    s.clips.append(std::move(clip));
    if (!p.snap.isEmpty()) item.insert("snappedToSpeech", p.snap);
    if (!p.notes.isEmpty()) item.insert("notes", p.notes);
    laid.items.append(item);

    if (previousUrl && *previousUrl == p.asset.url &&
        std::abs(previousEnd - p.start) > kJumpTolerance)
      laid.jumpCuts.append(QJsonObject{{"betweenIndex", int(i)}, {"atSeconds", r3(at)}});
    previousUrl = p.asset.url;
    previousEnd = p.end;
    cursor = at + length;
  }
  return true;
}

QString lockedSoundWarning(const QList<qint64>& tracks) {
  QStringList labels;
  for (qint64 t : tracks) labels.append(ToolOutput::audioTrackLabel(t));
  return QStringLiteral("Sound linked to the old V1 clips sits on locked ") +
         (labels.size() == 1 ? QStringLiteral("track ") : QStringLiteral("tracks ")) +
         labels.join(QStringLiteral(", ")) +
         QStringLiteral(
             " and was left in place \u2014 unlock and delete it, or keep it on "
             "purpose.");
}

QCoro::Task<ToolResult> assembleCut(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  ProjectStore& store = *context.store;

  const QJsonValue spansValue = input.value(QStringLiteral("spans"));
  const QJsonArray spans = spansValue.toArray();
  const bool allObjects =
      std::all_of(spans.begin(), spans.end(), [](const QJsonValue& v) { return v.isObject(); });
  if (!spansValue.isArray() || spans.isEmpty() || !allObjects)
    co_return fail(
        QStringLiteral("spans (array of {mediaId, sourceStartSec, sourceEndSec}) required"));
  if (spans.size() > kMaxSpans)
    co_return fail(
        QStringLiteral("Too many spans (max 100) \u2014 assemble in two calls with mode append"));
  const QString mode =
      ToolInput::text(input, QStringLiteral("mode")).value_or(QStringLiteral("replace"));
  if (mode != u"replace" && mode != u"append")
    co_return fail(QStringLiteral("mode must be \"replace\" or \"append\""));
  const bool replace = mode == u"replace";
  const bool snapToSpeech =
      ToolInput::boolean(input, QStringLiteral("snapToSpeech")).value_or(true);
  if (DocumentQueries::isLockedVideoTrack(store.state(), 0))
    co_return fail(QStringLiteral(
        "V1 is locked, so it rejects edits. Call set_track_lock {kind:'video', track:0, "
        "locked:false} to open it, then assemble \u2014 and tell the user you unlocked it."));

  QList<Planned> plan;
  plan.reserve(spans.size());
  const SpeechMaps maps;
  const SoundAnalysisPort::Answers sound = SoundAnalysisPort::of(context);
  for (qsizetype i = 0; i < spans.size(); ++i) {
    Checked checked =
        co_await checkSpan(i, spans.at(i).toObject(), snapToSpeech, &store, &maps, &sound);
    if (!checked.span) co_return fail(checked.error);
    plan.append(std::move(*checked.span));
  }

  // The document as it stands after the last answer of the speech guard.
  bool motionOnPrimary = false;
  if (replace)
    for (const MotionClip& m : store.state().motions)
      motionOnPrimary = motionOnPrimary || m.track == 0;

  Laid laid;
  const EditTools::Edit::Outcome outcome = edit.apply(store, [&](ProjectState& s) {
    ProjectState next = s;
    if (layCut(next, plan, replace, laid)) s = std::move(next);
  });
  if (outcome == EditTools::Edit::Outcome::cancelled) co_return json(EditTools::stoppedError());
  if (laid.noFreeAudioTrack) co_return fail(kNoFreeAudioTrack);

  QJsonObject result{{"ok", true}, {"mode", mode}};
  result.insert("totalDurationSeconds", r3(DocumentQueries::totalDuration(store.state())));
  result.insert("spans", laid.items);
  if (!laid.jumpCuts.isEmpty()) {
    result.insert("jumpCuts", laid.jumpCuts);
    result.insert("jumpCutNote", kJumpCutNote);
  }
  QJsonArray warnings;
  if (motionOnPrimary || !laid.stepped.isEmpty())
    warnings.append(motionOnPrimaryWarning(laid.stepped));
  if (!laid.lockedSoundTracks.isEmpty())
    warnings.append(lockedSoundWarning(laid.lockedSoundTracks));
  if (!warnings.isEmpty()) result.insert("warnings", warnings);
  co_return json(std::move(result));
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "assemble_cut",
          R"(Builds the story cut in ONE call: an ordered list of source spans becomes V1 with linked audio, back to back from 0, gapless and without drift by construction. This is THE way to turn a select list into a timeline. Spans are in SOURCE seconds, the same seconds that get_transcript sentences and research reports use. At most 100 spans. Edges snap to speech by default. The result reports every landed time, every snap, and jumpCuts where adjacent spans skip material within one source: cover those with b-roll. mode "replace" (the default) rebuilds V1, replacing only the footage and its audio and leaving overlays on V2 and above in place; "append" extends V1 at its end.)",
          {objectArray(
               "spans",
               R"(Ordered story spans, max 100. Each: {mediaId, sourceStartSec, sourceEndSec}.)",
               {string("mediaId", R"(Library asset id)"),
                number("sourceStartSec", R"(Span start in source seconds)"),
                number("sourceEndSec", R"(Span end in source seconds)")},
               {"mediaId", "sourceStartSec", "sourceEndSec"}),
           string("mode", R"(replace (default) rebuilds V1; append adds to its end)"),
           boolean("snapToSpeech", R"(Snap span edges into inter-word gaps (default true))")},
          {"spans"}),
      {.body = assembleCut, .chipLabel = [](const Input& in) {
         const auto n = in.count("spans");
         if (n && *n >= 1) return QStringLiteral("Assembling the cut \u2014 %1 selects").arg(*n);
         return QStringLiteral("Assembling the cut");
       }});
}

}  // namespace AssembleCutTool
