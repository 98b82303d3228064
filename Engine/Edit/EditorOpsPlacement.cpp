// Drops: landing a dragged group in overwrite or insert mode.

#include "Engine/Edit/EditorOpsInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QHash>

namespace EditorOps {

namespace {

constexpr qint64 kMostTracks = 8;

struct Landing {
  QUuid id;
  double start = 0;
  double end = 0;
  qint64 track = 0;
};

double landingStart(double start, double delta) {
  const double moved = start + delta;
  return moved > 0 ? moved : 0;  // NaN gives 0
}

// Merged spans of the landings, per track.
QList<TrackSpans> spansUnder(const QList<Landing>& landings) {
  QHash<qint64, QList<Span>> perTrack;
  for (const Landing& l : landings) perTrack[l.track].append({l.start, l.end});
  QList<TrackSpans> out;
  for (auto it = perTrack.cbegin(); it != perTrack.cend(); ++it)
    out.append({it.key(), mergedSpans(it.value())});
  return out;
}

// Visits every record of `now` once, in order: `same(k)` for a record that
// is still the very record at position k of `before` (a record shared with
// another list is never written in place, so it holds what it held there),
// `other(record)` for one put in or rewritten since. The lists are walked
// in step by record identity, reading no record; a record the walk cannot
// pair is visited as `other`, which costs a read, never a wrong answer.
template <class T, class Same, class Other>
void visitSince(const RecordList<T>& before, const RecordList<T>& now, Same same, Other other) {
  qsizetype k = 0;
  for (qsizetype j = 0; j < now.size(); ++j) {
    if (k < before.size() && before.sharesRecord(k, now, j)) {
      same(k++);
      continue;
    }
    if (k + 1 < before.size() && before.sharesRecord(k + 1, now, j)) {  // before[k] is gone
      ++k;
      same(k++);
      continue;
    }
    other(now.at(j));
    // before[k] rewritten in place, unless it comes next.
    if (k < before.size() && !(j + 1 < now.size() && before.sharesRecord(k, now, j + 1))) ++k;
  }
}

}  // namespace

bool applyDrop(const QSet<QUuid>& ids, double deltaSeconds, int videoTrackDelta,
               int audioTrackDelta, DropMode mode, ProjectState& state, PackOptions pack) {
  // A time that is not a number would end up in the document and make it
  // unsavable.
  if (!std::isfinite(deltaSeconds)) return false;
  const auto clamp = clampGroupDelta(ids, deltaSeconds, videoTrackDelta, audioTrackDelta, state);
  if (!clamp) return false;
  const QSet<QUuid>& movable = clamp->movable;

  const qint64 topVideo = clamp->vTracks.isEmpty() ? 0 : clamp->vTracks.max + clamp->vDelta;
  if (topVideo >= state.videoTrackCount)
    state.videoTrackCount = std::min(topVideo + 1, kMostTracks);
  const qint64 topAudio = clamp->aTracks.isEmpty() ? 0 : clamp->aTracks.max + clamp->aDelta;
  if (topAudio >= state.audioTrackCount)
    state.audioTrackCount = std::min(topAudio + 1, kMostTracks);

  QList<Landing> video;
  QList<Landing> audio;
  const ProjectState& before = state;
  forEachWithId(before.clips, movable, [&](const VideoClip& c) {
    qint64 track = c.track + clamp->vDelta;
    if (before.lockedVideoTracks.contains(track)) track = c.track;
    const double start = landingStart(c.timelineStart, clamp->delta);
    video.append({c.id, start, start + c.effectiveDuration(), track});
  });
  forEachWithId(before.motions, movable, [&](const MotionClip& m) {
    qint64 track = m.track + clamp->vDelta;
    if (before.lockedVideoTracks.contains(track)) track = m.track;
    const double start = landingStart(m.timelineStart, clamp->delta);
    video.append({m.id, start, start + m.duration(), track});
  });
  forEachWithId(before.audio, movable, [&](const AudioClip& a) {
    qint64 track = std::clamp<qint64>(a.track + clamp->aDelta, 0,
                                      std::max<qint64>(before.audioTrackCount - 1, 0));
    if (before.lockedAudioTracks.contains(track)) track = a.track;
    const double start = landingStart(a.timelineStart, clamp->delta);
    audio.append({a.id, start, start + a.sourceDuration, track});
  });

  if (mode == DropMode::insert) {
    if (!video.isEmpty() || !audio.isEmpty()) {
      double t0 = std::numeric_limits<double>::max();
      double t1 = std::numeric_limits<double>::lowest();
      for (const Landing& l : video + audio) {
        t0 = std::min(t0, l.start);
        t1 = std::max(t1, l.end);
      }
      if (t1 - t0 > 0) insertSplitAndRipple(t0, t1 - t0, movable, state);
    }
  } else {
    clearVideoRanges(spansUnder(video), movable, state);
    for (const auto& [track, spans] : spansUnder(audio))
      clearAudioRange(spans, track, movable, state);
  }

  for (const Landing& l : std::as_const(video)) {
    if (const int i = clipIndex(state, l.id); i >= 0) {
      state.clips[i].timelineStart = l.start;
      state.clips[i].track = l.track;
    } else if (const int m = motionIndex(state, l.id); m >= 0) {
      state.motions[m].timelineStart = l.start;
      state.motions[m].track = l.track;
    }
  }
  for (const Landing& l : std::as_const(audio)) {
    if (const int i = audioIndex(state, l.id); i >= 0) {
      state.audio[i].timelineStart = l.start;
      state.audio[i].track = l.track;
    }
  }
  pruneEmptyTopTracks(state);
  packPrimary(state, pack);
  return true;
}

void insertSplitAndRipple(double at, double by, const QSet<QUuid>& excluding, ProjectState& state) {
  if (!(by > 0)) return;
  // Asked only of items under `at`: a lock test after a cut rebuilds the
  // id index, so testing every item would cost a rebuild per cut.
  const auto splittable = [&](const QUuid& id) {
    return !excluding.contains(id) && !isItemLocked(state, id);
  };
  // Items crossing `at` by more than the touch tolerance, before the cuts:
  // after them, only these and the records the cuts wrote or put in can
  // still cross it.
  const auto crossing = [&](double start, double end) {
    return start < at - kTouch && end > at + kTouch;
  };
  std::vector<qsizetype> clipsCrossing, motionsCrossing, soundsCrossing;
  const RecordList<VideoClip> clips = iterationCopy(state.clips);
  for (qsizetype i = 0; i < clips.size(); ++i) {
    clips.prefetch(i + 8);
    const VideoClip& c = clips.at(i);
    if (crossing(c.timelineStart, c.timelineEnd())) clipsCrossing.push_back(i);
    if (clipContains(c, at) && splittable(c.id)) applySplitVideo(c.id, at, state);
  }
  const RecordList<MotionClip> motions = iterationCopy(state.motions);
  for (qsizetype i = 0; i < motions.size(); ++i) {
    motions.prefetch(i + 8);
    const MotionClip& m = motions.at(i);
    if (crossing(m.timelineStart, m.timelineEnd())) motionsCrossing.push_back(i);
    if (m.timelineStart <= at && at < m.timelineEnd() && splittable(m.id)) {
      applySplitMotion(m.id, at, state);
    }
  }
  const RecordList<AudioClip> audio = iterationCopy(state.audio);
  for (qsizetype i = 0; i < audio.size(); ++i) {
    audio.prefetch(i + 8);
    const AudioClip& a = audio.at(i);
    if (crossing(a.timelineStart, a.timelineEnd())) soundsCrossing.push_back(i);
    if (a.timelineStart <= at && at < a.timelineEnd() && splittable(a.id)) {
      applySplitAudioPlain(a.id, at, state);
    }
  }

  // Items still crossing `at` were too short near it to split: they move
  // whole, so the ripple starts at the earliest of them.
  double boundary = at;
  const auto crosses = [&](const auto& item) {
    if (crossing(item.timelineStart, item.timelineEnd()) && splittable(item.id)) {
      boundary = std::min(boundary, item.timelineStart);
    }
  };
  const auto visitCrossing = [&](const auto& before, const auto& now,
                                 const std::vector<qsizetype>& crossed) {
    visitSince(
        before, now,
        [&](qsizetype k) {
          if (std::binary_search(crossed.cbegin(), crossed.cend(), k)) crosses(before.at(k));
        },
        crosses);
  };
  const ProjectState& now = state;
  visitCrossing(clips, now.clips, clipsCrossing);
  visitCrossing(motions, now.motions, motionsCrossing);
  visitCrossing(audio, now.audio, soundsCrossing);
  ripple(boundary - kTouch, (at - boundary) + by, excluding, state);
}

}  // namespace EditorOps
