// Moving one clip, motion clip or sound to a time and track.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Project/ProjectStore.h"

namespace EditorOps {

namespace {

// The target track of a move: the requested one or the item's own, in 0...7.
qint64 targetTrack(std::optional<int> toTrack, qint64 current) {
  return clampTrack(toTrack ? qint64(*toTrack) : current);
}

}  // namespace

bool moveClip(const QUuid& id, double toStart, std::optional<int> toTrack, ProjectStore& store,
              PackOptions pack) {
  const ProjectState& state = store.state();
  const int i = clipIndex(state, id);
  if (i < 0 || isItemLocked(state, id)) return false;
  const VideoClip snapshot = state.clips[i];
  const qint64 track = targetTrack(toTrack, snapshot.track);
  store.mutate([&](ProjectState& s) {
    if (track >= s.videoTrackCount) s.videoTrackCount = track + 1;
    const double start = nearestFreeStart(toStart, snapshot.effectiveDuration(),
                                          occupiedSpans(s, track, snapshot.id));
    s.clips[i].timelineStart = start;
    s.clips[i].track = track;
    const int j = linkedSoundIndex(s, snapshot);
    if (j >= 0 && !s.lockedAudioTracks.contains(s.audio.at(j).track)) {
      AudioClip& sound = s.audio[j];
      sound.timelineStart = std::max(0.0, sound.timelineStart + (start - snapshot.timelineStart));
    }
    pruneEmptyTopTracks(s);
    packPrimary(s, pack);
  });
  return true;
}

bool moveMotion(const QUuid& id, double toStart, std::optional<int> toTrack, ProjectStore& store,
                PackOptions pack) {
  const ProjectState& state = store.state();
  const int i = motionIndex(state, id);
  if (i < 0 || isItemLocked(state, id)) return false;
  const MotionClip snapshot = state.motions[i];
  const qint64 track = targetTrack(toTrack, snapshot.track);
  store.mutate([&](ProjectState& s) {
    if (track >= s.videoTrackCount) s.videoTrackCount = track + 1;
    const double start =
        nearestFreeStart(toStart, snapshot.duration(), occupiedSpans(s, track, snapshot.id));
    s.motions[i].timelineStart = start;
    s.motions[i].track = track;
    packPrimary(s, pack);
  });
  return true;
}

bool moveAudio(const QUuid& id, double toStart, std::optional<int> toTrack, ProjectStore& store) {
  const ProjectState& state = store.state();
  const int i = audioIndex(state, id);
  if (i < 0 || isItemLocked(state, id)) return false;
  const AudioClip snapshot = state.audio[i];
  const qint64 track = targetTrack(toTrack, snapshot.track);
  store.mutate([&](ProjectState& s) {
    if (track >= s.audioTrackCount) s.audioTrackCount = track + 1;
    const double start =
        nearestFreeStart(toStart, snapshot.sourceDuration, audioSpans(s, track, snapshot.id));
    s.audio[i].timelineStart = start;
    s.audio[i].track = track;
    const int j = linkedPictureIndex(s, snapshot);
    if (j >= 0 && !s.lockedVideoTracks.contains(s.clips.at(j).track)) {
      VideoClip& picture = s.clips[j];
      picture.timelineStart =
          std::max(0.0, picture.timelineStart + (start - snapshot.timelineStart));
    }
    // Empty top audio lanes go (not below 2); the magnetic track is not packed.
    while (s.audioTrackCount > 2 && audioSpans(s, s.audioTrackCount - 1).isEmpty()) {
      s.audioTrackCount -= 1;
    }
  });
  return true;
}

}  // namespace EditorOps
