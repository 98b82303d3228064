// The document queries the edit operations read: spans of a track, item
// locks and the top clip under a time.

#include "Engine/Edit/EditorOpsInternal.h"

namespace EditorOps {

QList<Span> occupiedSpans(const ProjectState& state, qint64 track,
                          const std::optional<QUuid>& excluding) {
  QList<Span> spans;
  for (const VideoClip& c : state.clips) {
    if (c.track == track && c.id != excluding) spans.append({c.timelineStart, c.timelineEnd()});
  }
  for (const MotionClip& m : state.motions) {
    if (m.track == track && m.id != excluding) spans.append({m.timelineStart, m.timelineEnd()});
  }
  return spans;
}

bool isItemLocked(const ProjectState& state, const QUuid& id) {
  if (const int i = clipIndex(state, id); i >= 0) {
    return state.lockedVideoTracks.contains(state.clips[i].track);
  }
  if (const int i = audioIndex(state, id); i >= 0) {
    return state.lockedAudioTracks.contains(state.audio[i].track);
  }
  if (const int i = motionIndex(state, id); i >= 0) {
    return state.lockedVideoTracks.contains(state.motions[i].track);
  }
  return false;
}

const VideoClip* topClip(const ProjectState& state, double t) {
  const VideoClip* top = nullptr;
  for (const VideoClip& c : state.clips) {
    if (clipContains(c, t) && (!top || c.track > top->track)) top = &c;
  }
  return top;
}

}  // namespace EditorOps
