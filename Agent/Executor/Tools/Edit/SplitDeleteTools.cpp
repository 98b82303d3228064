// "split_clip", "split_audio", "delete_clips" and "ripple_delete".

#include "Agent/Executor/Tools/Edit/SplitDeleteTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolServices.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <memory>

namespace SplitDeleteTools {

namespace {

using ToolOutput::json;

using ToolOutput::decimalText;
using ToolOutput::r3;

constexpr double kSpeechShift = 0.75;     // largest shift asked of the speech guard, seconds
constexpr double kQuietWindow = 0.35;     // half-window of the quiet-instant search, seconds
constexpr double kReportedSnap = 0.02;    // a smaller move is not reported
constexpr double kRetryDistance = 0.001;  // a snapped cut this close is not retried unsnapped
constexpr double kPieceTolerance = 0.01;  // finding the right-hand piece after a cut
constexpr int kPeaksPerSecond = 100;

ToolResult error(const QString& text) { return json(ToolOutput::error(text)); }

const VideoClip* findClip(const ProjectState& s, const QUuid& id) {
  const qint64 i = s.clips.indexOfId(id);
  return i >= 0 ? &s.clips.at(i) : nullptr;
}

// The safe cut for timeline time `t` in `clip`, mapped back through the
// clip as it is once the guard has answered; nullopt when the guard has no
// answer or the clip is gone by then.
QCoro::Task<std::optional<double>> speechSafeTime(ProjectStore* store, VideoClip clip, double t,
                                                  EditToolServices::Services caches) {
  // The task is built before the await (g++ 12 and awaited temporaries).
  QCoro::Task<std::optional<SpeechGuard::SafeCut>> asking =
      caches.safeCut(clip.sourceTime(t), clip.sourceURL, kSpeechShift);
  const std::optional<SpeechGuard::SafeCut> cut = co_await std::move(asking);
  if (!cut) co_return std::nullopt;
  const VideoClip* now = findClip(store->state(), clip.id);
  if (!now) co_return std::nullopt;
  co_return now->timelineTime(cut->time);
}

QString clipSpanError(const QString& clipId, double t, double start, double end) {
  return QStringLiteral("Clip ") + clipId + QStringLiteral(" doesn't span ") + decimalText(t) +
         QStringLiteral("s — it runs ") + decimalText(r3(start)) + QStringLiteral(" to ") +
         decimalText(r3(end));
}

QCoro::Task<ToolResult> splitNamed(ToolContext context, QString clipId, double t, bool snap,
                                   EditTools::Edit edit) {
  ProjectStore* store = context.store;
  const ProjectState& state = store->state();
  const VideoClip* named = nullptr;
  for (const VideoClip& c : state.clips)
    if (ToolInput::matchesIdText(clipId, c.id)) {
      named = &c;
      break;
    }
  if (named) {
    const VideoClip clip = *named;
    if (!(clip.timelineStart <= t && t < clip.timelineEnd()))
      co_return error(clipSpanError(clipId, t, clip.timelineStart, clip.timelineEnd()));
    if (DocumentQueries::isItemLocked(state, clip.id))
      co_return error("That clip's track is locked");
    const QString edgeError = QStringLiteral("The cut point sits on (or too near) the clip's edge");
    if (!snap) {
      if (!edit.run(*store,
                    [&](ProjectStore& s) { return EditorOps::splitVideoClip(clip.id, t, s); }))
        co_return error(edgeError);
      co_return json({{"ok", true}});
    }
    QCoro::Task<std::optional<double>> asking =
        speechSafeTime(store, clip, t, ToolServices::of(context).editCaches);
    const std::optional<double> safe = co_await std::move(asking);
    if (edit.cancelled()) co_return error("The call was cancelled; nothing was cut.");
    if (!findClip(store->state(), clip.id))
      co_return error(QStringLiteral("Clip ") + clipId +
                      QStringLiteral(" was removed while the cut point was being found; nothing "
                                     "was cut."));
    const double c = safe.value_or(t);
    if (!edit.run(*store,
                  [&](ProjectStore& s) { return EditorOps::splitVideoClip(clip.id, c, s); }))
      co_return error(edgeError);
    QJsonObject result{{"ok", true}};
    if (safe && std::abs(c - t) > kReportedSnap) result.insert("snappedToSpeechGapAt", r3(c));
    co_return json(result);
  }
  const MotionClip* motion = nullptr;
  for (const MotionClip& m : state.motions)
    if (ToolInput::matchesIdText(clipId, m.id)) {
      motion = &m;
      break;
    }
  if (!motion) co_return error(QStringLiteral("No clip with id ") + clipId);
  if (DocumentQueries::isItemLocked(state, motion->id))
    co_return error("That clip's track is locked");
  const QUuid motionId = motion->id;
  if (!edit.run(*store,
                [&](ProjectStore& s) { return EditorOps::splitMotionClip(motionId, t, s); }))
    co_return error("The cut misses the motion clip or sits inside its edge guard");
  co_return json({{"ok", true}});
}

QCoro::Task<ToolResult> splitTopmost(ToolContext context, double t, bool snap,
                                     EditTools::Edit edit) {
  ProjectStore* store = context.store;
  double c = t;
  QString snapKey;
  QString place;
  if (snap) {
    std::optional<double> safe;
    if (const std::optional<VideoClip> top = DocumentQueries::topClip(store->state(), t)) {
      QCoro::Task<std::optional<double>> asking =
          speechSafeTime(store, *top, t, ToolServices::of(context).editCaches);
      safe = co_await std::move(asking);
    }
    if (safe) {
      c = *safe;
      snapKey = QStringLiteral("snappedToSpeechGapAt");
      place = QStringLiteral("the gap between words");
    } else {
      QCoro::Task<double> listening =
          snapToQuiet(t, store->state(), kQuietWindow, ToolServices::of(context).editCaches);
      c = co_await std::move(listening);
      snapKey = QStringLiteral("snappedToQuietAt");
      place = QStringLiteral("the nearest quiet point");
    }
    if (edit.cancelled()) co_return error("The call was cancelled; nothing was cut.");
  }
  if (edit.run(*store, [&](ProjectStore& s) { return EditorOps::splitClip(c, s); })) {
    QJsonObject result{{"ok", true}};
    for (const VideoClip& piece : store->state().clips)
      if (std::abs(piece.timelineStart - c) <= kPieceTolerance &&
          DocumentQueries::contains(piece, c + kPieceTolerance)) {
        result.insert("linkedAudioSplit", piece.linkID.has_value());
        break;
      }
    if (snap && std::abs(c - t) > kReportedSnap) {
      result.insert(snapKey, r3(c));
      result.insert("note", QStringLiteral("Cut moved ") + decimalText(r3(std::abs(c - t))) +
                                QStringLiteral("s to ") + place +
                                QStringLiteral(" so speech isn't clipped."));
    }
    co_return json(result);
  }
  if (std::abs(c - t) > kRetryDistance &&
      edit.run(*store, [&](ProjectStore& s) { return EditorOps::splitClip(t, s); }))
    co_return json({{"ok", true}});
  co_return error("No clip at that time, or the point is at a clip edge");
}

QCoro::Task<ToolResult> splitClip(ToolContext context, QJsonObject input) {
  // Taken before the first suspension (see ToolCallCancel::current).
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const std::optional<double> t = ToolInput::number(input, "atSeconds");
  if (!t) co_return error("atSeconds required");
  const QString clipId = ToolInput::text(input, "clipId").value_or(QString()).trimmed();
  const bool snap = ToolInput::boolean(input, "snapToQuiet") != false;
  QCoro::Task<ToolResult> split = clipId.isEmpty() ? splitTopmost(context, *t, snap, edit)
                                                   : splitNamed(context, clipId, *t, snap, edit);
  co_return co_await std::move(split);
}

QCoro::Task<ToolResult> splitAudio(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const std::optional<QUuid> id = ToolInput::id(input, "audioId");
  const std::optional<double> t = ToolInput::number(input, "atSeconds");
  if (!id || !t) co_return error("audioId and atSeconds required");
  if (!edit.run(*context.store, [&](ProjectStore& s) { return EditorOps::splitAudio(*id, *t, s); }))
    co_return error("No audio item under that time, or the point is at an edge");
  co_return json({{"ok", true}});
}

// "clipIds" as an array of strings only: nullopt when missing, of another
// type, empty, or holding anything but strings.
std::optional<QJsonArray> clipIdArray(const QJsonObject& input) {
  const QJsonValue v = input.value("clipIds");
  if (!v.isArray() || v.toArray().isEmpty()) return std::nullopt;
  for (const QJsonValue& e : v.toArray())
    if (!e.isString()) return std::nullopt;
  return v.toArray();
}

struct IdsRead {
  std::optional<ToolResult> failure;
  QSet<QUuid> ids;
  qsizetype given = 0;
};

IdsRead readIds(const QJsonObject& input) {
  IdsRead read;
  const std::optional<QJsonArray> array = clipIdArray(input);
  if (!array) {
    read.failure = error("clipIds required");
    return read;
  }
  read.given = array->size();
  const QList<QUuid> ids = ToolInput::idList(input, "clipIds");
  read.ids = QSet<QUuid>(ids.cbegin(), ids.cend());
  if (read.ids.isEmpty()) read.failure = error("No valid ids");
  return read;
}

const QString kLockedOrMissing = QStringLiteral("No matching clips, or they are on locked tracks");

QCoro::Task<ToolResult> deleteClips(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const IdsRead read = readIds(input);
  if (read.failure) co_return *read.failure;
  ProjectStore& store = *context.store;
  const EditorOps::PackOptions pack{.magnetic = context.magnetic};
  qint64 count = 0;
  for (const VideoClip& c : store.state().clips) count += read.ids.contains(c.id);
  for (const AudioClip& a : store.state().audio) count += read.ids.contains(a.id);
  for (const MotionClip& m : store.state().motions) count += read.ids.contains(m.id);
  if (count == 0) co_return error("None of those ids exist on the timeline");
  if (!edit.run(store, [&](ProjectStore& s) { return EditorOps::deleteItems(read.ids, s, pack); }))
    co_return error(kLockedOrMissing);
  QJsonObject result{
      {"ok", true},
      {"deleted", count},
      {"v1GapsNow", qint64(TimelineLint::v1Gaps(store.state()).size())},
      {"note",
       "delete_clips leaves gaps by design — use ripple_delete when the gap should close."}};
  if (count < read.given)
    result.insert("warning", QString::number(read.given - count) +
                                 QStringLiteral(" of the ids matched nothing"));
  co_return json(result);
}

QCoro::Task<ToolResult> rippleDelete(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const IdsRead read = readIds(input);
  if (read.failure) co_return *read.failure;
  ProjectStore& store = *context.store;
  const EditorOps::PackOptions pack{.magnetic = context.magnetic};
  const double before = DocumentQueries::totalDuration(store.state());
  const std::optional<EditorOps::RippleReport> report = edit.run(
      store, [&](ProjectStore& s) { return EditorOps::rippleDeleteMeasured(read.ids, s, pack); });
  if (!report) co_return error(kLockedOrMissing);
  const double after = DocumentQueries::totalDuration(store.state());
  const double fraction = before > 0.001 ? std::max(0.0, before - after) / before : 0.0;
  const double everythingAfter =
      report->removedSpans.isEmpty() ? 0.0 : report->removedSpans.first().first;
  const double movedLeft = r3(report->movedLeftSeconds);
  QJsonObject result{
      {"ok", true},
      {"totalDurationSeconds", r3(after)},
      {"removedFraction", r3(fraction)},
      {"timeShift",
       QJsonObject{{"everythingAfterSec", r3(everythingAfter)}, {"movedLeftBySec", movedLeft}}},
      {"note", QStringLiteral("All timeline times you fetched BEFORE this call (transcript words, "
                              "planned cut points, overlay spots) after ") +
                   decimalText(r3(everythingAfter)) +
                   QStringLiteral("s are now stale — subtract the shift or refetch before cutting "
                                  "further.")}};
  if (fraction > 0.5)
    result.insert(
        "removalWarning",
        QStringLiteral("This single call removed ") + QString::number(qint64(fraction * 100)) +
            QStringLiteral(" percent of the timeline (") + decimalText(r3(before)) +
            QStringLiteral("s -> ") + decimalText(r3(after)) +
            QStringLiteral("s). If the user asked for a shorter cut or a runtime target, fine. If "
                           "they asked you to IMPROVE this footage, undo and work additively "
                           "instead — captions, pacing, sound, speed changes, a grade."));
  const double clamped = report->removedSeconds - report->movedLeftSeconds;
  if (clamped > 0.01) {
    result.insert("clampedBySec", r3(clamped));
    result.insert("warning",
                  QStringLiteral("The close was clamped: an item on another track (title, sound, "
                                 "overlay) had only ") +
                      decimalText(movedLeft) + QStringLiteral("s of room, so a ") +
                      decimalText(r3(clamped)) +
                      QStringLiteral("s gap likely remains. Check get_project_state and move or "
                                     "trim the blocker, then close_gaps."));
  }
  co_return json(result);
}

}  // namespace

QCoro::Task<double> snapToQuiet(double t, ProjectState state, double windowSec,
                                EditToolServices::Services caches) {
  QList<AudioClip> under;
  for (const AudioClip& a : state.audio)
    if (a.timelineStart <= t && t < a.timelineEnd()) under.append(a);
  const AudioClip* chosen = nullptr;
  if (const std::optional<VideoClip> top = DocumentQueries::topClip(state, t); top && top->linkID)
    for (const AudioClip& a : under)
      if (a.linkID == top->linkID) {
        chosen = &a;
        break;
      }
  if (!chosen)
    for (const AudioClip& a : under)
      if (!chosen || a.track < chosen->track) chosen = &a;
  if (!chosen) co_return t;
  const AudioClip sound = *chosen;
  QCoro::Task<std::optional<QList<float>>> reading = caches.peaks(sound.sourceURL);
  const std::optional<QList<float>> peaks = co_await std::move(reading);
  if (!peaks || peaks->isEmpty()) co_return t;
  const double i0Exact = (t - sound.timelineStart + sound.sourceStart) * kPeaksPerSecond;
  const double rExact = windowSec * kPeaksPerSecond;
  // Beyond any file's peaks either way; also keeps the conversions defined.
  if (!(std::abs(i0Exact) < 1e15) || !(rExact >= 1)) co_return t;
  const qint64 i0 = qint64(i0Exact);
  const qint64 r = qint64(std::min(rExact, 1e9));
  const qint64 lo = std::max<qint64>(i0 - r, 0);
  const qint64 hi = std::min<qint64>(i0 + r, peaks->size() - 1);
  if (lo > hi) co_return t;
  qint64 best = lo;
  for (qint64 i = lo + 1; i <= hi; ++i)
    if (peaks->at(i) < peaks->at(best)) best = i;
  co_return sound.timelineStart + double(best) / kPeaksPerSecond - sound.sourceStart;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "split_clip",
          R"(Splits a clip at a timeline time into two clips. clipId says which clip; without it the TOPMOST clip at that time is cut, which under a title or motion card is the title, not the footage. By default the cut lands in a real gap between transcript words (reported as snappedToSpeechGapAt), so mid-word cuts cannot happen where a transcript exists; untranscribed footage falls back to the quietest audio instant (snappedToQuietAt). snapToQuiet false gives frame-exact visual cuts (b-roll, action matches). Reason from the landed values, not the requested time.)",
          {number("atSeconds", R"(Timeline time to split at)"),
           string(
               "clipId",
               R"(The clip to split (video or motion). Omit to cut whatever is topmost at that time — only safe when nothing overlays the footage there.)"),
           boolean("snapToQuiet",
                   R"(Snap the cut into speech gaps / quiet instants (default true))")},
          {"atSeconds"}),
      {.body = splitClip, .chipLabel = withSeconds("atSeconds", "Cutting at ", "Cutting a clip")});
  table.add(
      tool(
          "split_audio",
          R"(Splits a detached audio item at a timeline time into two independent items, so separated speech can be cut like video.)",
          {string("audioId", R"(Audio item id)"),
           number("atSeconds", R"(Timeline time to split at)")},
          {"audioId", "atSeconds"}),
      {.body = splitAudio,
       .chipLabel = withSeconds("atSeconds", "Cutting the audio at ", "Cutting the audio")});
  table.add(
      tool(
          "delete_clips",
          R"(Deletes clips (video clips or audio items) by id and LEAVES THE GAP. Move later clips left only if the user wants the gap closed; to remove material and close the gap in one call use ripple_delete.)",
          {array("clipIds", "string", nullptr)}, {"clipIds"}),
      {.body = deleteClips, .chipLabel = [](const Input& in) {
         const auto n = in.count("clipIds");
         if (n && *n != 1) return QStringLiteral("Removing %1 clips").arg(*n);
         return QStringLiteral("Removing a clip");
       }});
  table.add(
      tool(
          "ripple_delete",
          R"(Deletes clips (video, audio or motion) and closes the gaps they leave: everything after each removed span shifts left. This is the default way to remove material. The result's timeShift.movedLeftBySec reports what actually moved; every timestamp you learned after that point is now stale. When an item on another track blocks the close, clampedBySec reports the shortfall and a gap of that size remains: fix the blocker, then call close_gaps.)",
          {array("clipIds", "string", nullptr)}, {"clipIds"}),
      {.body = rippleDelete, .chipLabel = [](const Input& in) {
         const auto n = in.count("clipIds");
         if (n && *n != 1) return QStringLiteral("Cutting %1 clips and closing the gaps").arg(*n);
         return QStringLiteral("Cutting a clip and closing the gap");
       }});
}

}  // namespace SplitDeleteTools
