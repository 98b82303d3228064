// Clip settings that need document-wide care: label, mute, playback speed
// and separating a clip's sound.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Project/ProjectStore.h"

namespace EditorOps {

namespace {

constexpr double kSlowestExcluded = 0.05;  // refused; anything above is accepted
constexpr double kFastest = 16;

}  // namespace

bool setLabel(const QSet<QUuid>& ids, ClipLabel label, ProjectStore& store) {
  if (ids.isEmpty()) return false;
  store.mutate([&](ProjectState& s) {
    for (qsizetype i = 0; i < s.clips.size(); ++i)
      if (ids.contains(s.clips.at(i).id)) s.clips[i].label = label;
    for (qsizetype i = 0; i < s.audio.size(); ++i)
      if (ids.contains(s.audio.at(i).id)) s.audio[i].label = label;
    for (qsizetype i = 0; i < s.motions.size(); ++i)
      if (ids.contains(s.motions.at(i).id)) s.motions[i].label = label;
  });
  return true;
}

bool toggleMute(const QUuid& id, ProjectStore& store) {
  if (const int i = clipIndex(store.state(), id); i >= 0) {
    store.mutate([&](ProjectState& s) { s.clips[i].isMuted = !s.clips[i].isMuted; });
    return true;
  }
  if (const int j = audioIndex(store.state(), id); j >= 0) {
    store.mutate([&](ProjectState& s) { s.audio[j].isMuted = !s.audio[j].isMuted; });
    return true;
  }
  return false;
}

bool toggleMuteAsClips(const QSet<QUuid>& ids, ProjectStore& store) {
  const ProjectState& state = store.state();
  QSet<QUuid> sounds;
  QSet<QUuid> pictures;
  for (const QUuid& id : ids) {
    if (const int i = clipIndex(state, id); i >= 0) {
      const int j = linkedSoundIndex(state, state.clips[i]);
      if (j >= 0)
        sounds.insert(state.audio[j].id);
      else
        pictures.insert(id);
    } else if (audioIndex(state, id) >= 0) {
      sounds.insert(id);
    }
  }
  if (sounds.isEmpty() && pictures.isEmpty()) return false;
  store.mutate([&](ProjectState& s) {
    for (const QUuid& id : pictures)
      if (const int i = clipIndex(s, id); i >= 0) s.clips[i].isMuted = !s.clips[i].isMuted;
    for (const QUuid& id : sounds)
      if (const int j = audioIndex(s, id); j >= 0) s.audio[j].isMuted = !s.audio[j].isMuted;
  });
  return true;
}

bool setSpeed(const QUuid& id, double speed, ProjectStore& store, PackOptions pack) {
  const int i = clipIndex(store.state(), id);
  if (i < 0) return false;
  if (!(speed > kSlowestExcluded && speed <= kFastest)) return false;
  store.mutate([&](ProjectState& s) {
    const double oldEnd = s.clips[i].timelineEnd();
    s.clips[i].speed = speed;
    if (speed != 1) mergeLinkedAudioForRetime(i, s);
    const double newEnd = s.clips[i].timelineEnd();
    if (newEnd > oldEnd) ripple(oldEnd, newEnd - oldEnd, {}, s);
    packPrimary(s, pack);
  });
  return true;
}

void mergeLinkedAudioForRetime(int clipIndex, ProjectState& state) {
  const VideoClip& clip = state.clips[clipIndex];
  const int j = linkedSoundIndex(state, clip);
  if (j < 0) return;
  const AudioClip sound = state.audio[j];
  if (sound.sourceURL != clip.sourceURL) return;
  if (state.lockedAudioTracks.contains(sound.track)) return;
  VideoClip& merged = state.clips[clipIndex];
  merged.volume = sound.volume;
  // What was heard stays heard: the sound's gain was the audible one while
  // the picture's own sound was muted. A label set on the sound survives
  // unless the picture has one of its own.
  merged.gainDb = sound.gainDb;
  if (merged.label == ClipLabel::none) merged.label = sound.label;
  merged.fadeIn = sound.fadeIn;
  merged.fadeOut = sound.fadeOut;
  merged.isMuted = sound.isMuted;
  merged.linkID = std::nullopt;
  state.audio.removeAt(j);
}

bool separateAudio(const QUuid& clipID, ProjectStore& store) {
  const ProjectState& state = store.state();
  const int i = clipIndex(state, clipID);
  if (i < 0) return false;
  const VideoClip& clip = state.clips[i];
  if (clip.isMuted || isItemLocked(state, clipID)) return false;
  const QUuid link = QUuid::createUuid();
  const AudioClip sound = soundOf(clip, 0, link);
  store.mutate([&](ProjectState& s) {
    s.clips[i].isMuted = true;
    s.clips[i].linkID = link;
    s.audio.append(sound);
  });
  return true;
}

}  // namespace EditorOps
