// Cuts: one named item, the topmost item under a time, or every track.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Project/ProjectStore.h"

namespace EditorOps {

namespace {

// Source seconds from the clip's in point to timeline time `at`.
double localSource(const VideoClip& clip, double at) {
  return (at - clip.timelineStart) * clip.playRate();
}

bool videoCutAllowed(const VideoClip& clip, double at) {
  const double local = localSource(clip, at);
  return local >= kEdgeGuard && local <= clip.sourceDuration - kEdgeGuard;
}

bool motionCutAllowed(const MotionClip& motion, double at) {
  const double local = at - motion.timelineStart;
  const double d = motion.spec.durationSeconds;
  return d >= kShortestMotion && local >= kMotionEdgeGuard && local <= d - kMotionEdgeGuard;
}

bool soundCutAllowed(const AudioClip& sound, double at) {
  const double local = at - sound.timelineStart;
  return local >= kEdgeGuard && local <= sound.sourceDuration - kEdgeGuard;
}

bool underMotion(const MotionClip& m, double t) {
  return m.timelineStart <= t && t < m.timelineEnd();
}

}  // namespace

std::optional<QUuid> applySplitVideo(const QUuid& id, double at, ProjectState& state) {
  const int i = clipIndex(state, id);
  if (i < 0 || !videoCutAllowed(state.clips.at(i), at)) return std::nullopt;
  VideoClip left = state.clips.at(i);
  const double local = localSource(left, at);
  const double s = left.playRate();
  VideoClip right = left;
  right.id = QUuid::createUuid();
  right.sourceStart += local;
  right.sourceDuration -= local;
  right.timelineStart = left.timelineStart + local / s;
  right.linkID.reset();
  left.sourceDuration = local;

  if (left.linkID) {
    for (int j = 0; j < state.audio.size(); ++j) {
      if (state.audio.at(j).linkID != left.linkID) continue;
      const AudioClip sound = state.audio.at(j);
      if (!(sound.timelineStart <= at && at < sound.timelineEnd())) continue;
      const double a = std::min(std::max(0.01, sound.sourceDuration - 0.01),
                                std::max(0.01, at - sound.timelineStart));
      AudioClip rightSound = sound;
      rightSound.id = QUuid::createUuid();
      rightSound.sourceStart += a;
      rightSound.sourceDuration -= a;
      rightSound.timelineStart += a;
      rightSound.linkID = QUuid::createUuid();
      right.linkID = rightSound.linkID;
      state.audio[j].sourceDuration = a;
      state.audio.insert(j + 1, rightSound);
      break;
    }
  }
  state.clips[i] = left;
  state.clips.insert(i + 1, right);
  return right.id;
}

std::optional<QUuid> applySplitMotion(const QUuid& id, double at, ProjectState& state) {
  const int i = motionIndex(state, id);
  if (i < 0 || !motionCutAllowed(state.motions.at(i), at)) return std::nullopt;
  MotionClip left = state.motions.at(i);
  const double local = at - left.timelineStart;
  MotionClip right = left;
  right.id = QUuid::createUuid();
  right.timelineStart += local;
  right.spec.durationSeconds = left.spec.durationSeconds - local;
  right.spec.shiftClock(local);
  left.spec.durationSeconds = local;
  state.motions[i] = left;
  state.motions.insert(i + 1, right);
  return right.id;
}

void applySplitAudioPlain(const QUuid& id, double at, ProjectState& state) {
  const int i = audioIndex(state, id);
  if (i < 0 || !soundCutAllowed(state.audio.at(i), at)) return;
  AudioClip& left = state.audio[i];
  const double local = at - left.timelineStart;
  AudioClip right = left;
  right.id = QUuid::createUuid();
  right.sourceStart += local;
  right.sourceDuration -= local;
  right.timelineStart = left.timelineStart + local;
  right.linkID.reset();
  left.sourceDuration = local;
  state.audio.insert(i + 1, right);
}

bool splitVideoClip(const QUuid& id, double at, ProjectStore& store) {
  const int i = clipIndex(store.state(), id);
  if (i < 0 || !videoCutAllowed(store.state().clips[i], at)) return false;
  store.mutate([&](ProjectState& s) { applySplitVideo(id, at, s); });
  return true;
}

bool splitMotionClip(const QUuid& id, double at, ProjectStore& store) {
  const int i = motionIndex(store.state(), id);
  if (i < 0 || !motionCutAllowed(store.state().motions[i], at)) return false;
  store.mutate([&](ProjectState& s) { applySplitMotion(id, at, s); });
  return true;
}

bool splitClip(double at, ProjectStore& store) {
  const ProjectState& state = store.state();
  const std::optional<VideoClip> top = topClip(state, at);
  const MotionClip* topMotion = nullptr;
  for (const MotionClip& m : state.motions) {
    if (underMotion(m, at) && (!topMotion || m.track > topMotion->track)) topMotion = &m;
  }
  if (topMotion && (!top || top->track < topMotion->track)) {
    if (isItemLocked(state, topMotion->id)) return false;
    return splitMotionClip(topMotion->id, at, store);
  }
  if (top) {
    if (isItemLocked(state, top->id)) return false;
    return splitVideoClip(top->id, at, store);
  }
  return false;
}

bool splitAudio(const QUuid& id, double at, ProjectStore& store) {
  const ProjectState& state = store.state();
  const int i = audioIndex(state, id);
  if (i < 0) return false;
  const AudioClip& sound = state.audio[i];
  if (!(sound.timelineStart <= at && at < sound.timelineEnd())) return false;
  if (isItemLocked(state, id)) return false;
  const int p = linkedPictureIndex(state, sound);
  if (p >= 0) {
    const VideoClip& picture = state.clips[p];
    if (clipContains(picture, at) && !state.lockedVideoTracks.contains(picture.track)) {
      return splitVideoClip(picture.id, at, store);
    }
  }
  if (!soundCutAllowed(sound, at)) return false;
  store.mutate([&](ProjectState& s) { applySplitAudioPlain(id, at, s); });
  return true;
}

bool splitAllTracks(double at, ProjectStore& store) {
  bool cut = false;
  const RecordList<VideoClip> clips = iterationCopy(store.state().clips);
  for (const VideoClip& c : clips) {
    if (!clipContains(c, at) || isItemLocked(store.state(), c.id)) continue;
    cut = splitVideoClip(c.id, at, store) || cut;
  }
  const RecordList<AudioClip> audio = iterationCopy(store.state().audio);
  for (const AudioClip& a : audio) {
    if (!(a.timelineStart <= at && at < a.timelineEnd()) || isItemLocked(store.state(), a.id)) {
      continue;
    }
    cut = splitAudio(a.id, at, store) || cut;
  }
  const RecordList<MotionClip> motions = iterationCopy(store.state().motions);
  for (const MotionClip& m : motions) {
    if (!underMotion(m, at) || isItemLocked(store.state(), m.id)) continue;
    cut = splitMotionClip(m.id, at, store) || cut;
  }
  return cut;
}

}  // namespace EditorOps
