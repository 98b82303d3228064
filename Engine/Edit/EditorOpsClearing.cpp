// Overwrite: making time ranges of one track free of items.

#include "Engine/Edit/EditorOpsInternal.h"

namespace EditorOps {

namespace {

bool spanCounts(const Span& span) { return span.end - span.start > kOverwriteIgnore; }

// Ids of items of `list` on `track`, not excluded, reaching more than 0.005 s
// into (s, e), in document order. `end` gives an item's timeline end.
template <class List, class End>
QList<QUuid> hitIds(const List& list, qint64 track, const QSet<QUuid>& excluding, const Span& span,
                    End end) {
  QList<QUuid> ids;
  for (const auto& item : list) {
    if (item.track == track && !excluding.contains(item.id) &&
        item.timelineStart < span.end - kOverwriteIgnore &&
        end(item) > span.start + kOverwriteIgnore) {
      ids.append(item.id);
    }
  }
  return ids;
}

void clearVideoClips(const Span& span, qint64 track, const QSet<QUuid>& excluding,
                     ProjectState& state) {
  const auto hits = hitIds(std::as_const(state.clips), track, excluding, span,
                           [](const VideoClip& c) { return c.timelineEnd(); });
  const double s = span.start;
  const double e = span.end;
  for (const QUuid& id : hits) {
    const int i = clipIndex(state, id);
    if (i < 0) continue;
    const double cs = state.clips.at(i).timelineStart;
    const double ce = state.clips.at(i).timelineEnd();
    const bool keepsHead = s - cs >= kShortestSource;
    const bool keepsTail = ce - e >= kShortestSource;
    if (!keepsHead && !keepsTail) {
      const QSet<QUuid> gone = (linkedIDs(id, state) | QSet<QUuid>{id}) - excluding;
      state.clips.removeIf([&](const VideoClip& c) { return gone.contains(c.id); });
      state.audio.removeIf([&](const AudioClip& a) { return gone.contains(a.id); });
      dropDanglingLinks(state);
    } else if (!keepsHead) {
      applyTrim(id, TrimEdge::leading, e - cs, std::nullopt, state);
    } else if (!keepsTail) {
      applyTrim(id, TrimEdge::trailing, s - ce, std::nullopt, state);
    } else if (const auto right = applySplitVideo(id, s, state)) {
      applyTrim(*right, TrimEdge::leading, e - s, std::nullopt, state);
    } else {
      applyTrim(id, TrimEdge::leading, e - cs, std::nullopt, state);
    }
  }
}

void clearMotionClips(const Span& span, qint64 track, const QSet<QUuid>& excluding,
                      ProjectState& state) {
  const auto hits = hitIds(std::as_const(state.motions), track, excluding, span,
                           [](const MotionClip& m) { return m.timelineEnd(); });
  const double s = span.start;
  const double e = span.end;
  for (const QUuid& id : hits) {
    const int i = motionIndex(state, id);
    if (i < 0) continue;
    const double ms = state.motions.at(i).timelineStart;
    const double me = state.motions.at(i).timelineEnd();
    const bool keepsHead = s - ms >= kMotionEdgeGuard;
    const bool keepsTail = me - e >= kMotionEdgeGuard;
    if (!keepsHead && !keepsTail) {
      state.motions.removeAt(i);
    } else if (!keepsHead) {
      trimMotionHead(id, e, state);
    } else if (!keepsTail) {
      state.motions[i].spec.durationSeconds = s - ms;
    } else {
      const auto right = applySplitMotion(id, s, state);
      trimMotionHead(right.value_or(id), e, state);
    }
  }
}

}  // namespace

void clearVideoRange(const QList<Span>& spans, qint64 track, const QSet<QUuid>& excluding,
                     ProjectState& state) {
  if (state.lockedVideoTracks.contains(track)) return;
  for (const Span& span : spans) {
    if (!spanCounts(span)) continue;
    clearVideoClips(span, track, excluding, state);
    clearMotionClips(span, track, excluding, state);
  }
}

void clearAudioRange(const QList<Span>& spans, qint64 track, const QSet<QUuid>& excluding,
                     ProjectState& state) {
  if (state.lockedAudioTracks.contains(track)) return;
  for (const Span& span : spans) {
    if (!spanCounts(span)) continue;
    const auto hits = hitIds(std::as_const(state.audio), track, excluding, span,
                             [](const AudioClip& a) { return a.timelineEnd(); });
    const double s = span.start;
    const double e = span.end;
    for (const QUuid& id : hits) {
      const int i = audioIndex(state, id);
      if (i < 0) continue;
      const double as = state.audio.at(i).timelineStart;
      const double ae = state.audio.at(i).timelineEnd();
      const bool keepsHead = s - as >= kShortestSource;
      const bool keepsTail = ae - e >= kShortestSource;
      if (!keepsHead && !keepsTail) {
        state.audio.removeAt(i);  // its picture stays; links are not tidied
      } else if (!keepsHead) {
        AudioClip& sound = state.audio[i];
        const double g = e - as;
        sound.sourceStart += g;
        sound.sourceDuration -= g;
        sound.timelineStart += g;
      } else if (!keepsTail) {
        state.audio[i].sourceDuration = s - as;
      } else {
        AudioClip right = state.audio.at(i);
        right.id = QUuid::createUuid();
        right.linkID.reset();
        right.sourceStart += e - as;
        right.sourceDuration = ae - e;
        right.timelineStart = e;
        state.audio[i].sourceDuration = s - as;
        state.audio.insert(i + 1, right);
      }
    }
  }
}

}  // namespace EditorOps
