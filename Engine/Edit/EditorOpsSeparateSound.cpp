// Separating a picture's sound onto a lane that is free for it.

#include "Engine/Edit/EditorOpsSeparateSound.h"

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Project/ProjectStore.h"

#include <cmath>

namespace EditorOps {

namespace {

constexpr double kNormalSpeedTolerance = 0.001;

}  // namespace

std::optional<int> openAudioTrack(double start, double duration, int from,
                                  const ProjectState& state) {
  for (int t = std::max(from, 0); t <= kLastTrack; ++t) {
    if (state.lockedAudioTracks.contains(t)) continue;
    bool busy = false;
    for (const AudioClip& a : state.audio) {
      if (a.track == t && a.timelineStart < start + duration - kTouch &&
          a.timelineEnd() > start + kTouch) {
        busy = true;
        break;
      }
    }
    if (!busy) return t;
  }
  return std::nullopt;
}

AudioClip soundOf(const VideoClip& clip, int track, const QUuid& link) {
  AudioClip sound;
  sound.name = clip.name;
  sound.sourceURL = clip.sourceURL;
  sound.sourceStart = clip.sourceStart;
  sound.sourceDuration = clip.sourceDuration;
  sound.timelineStart = clip.timelineStart;
  sound.track = track;
  sound.volume = clip.volume;
  sound.linkID = link;
  return sound;
}

SeparateSound separateAudioToOpenTrack(const QUuid& clipID, ProjectStore& store) {
  const ProjectState& state = store.state();
  const int i = clipIndex(state, clipID);
  if (i < 0) return SeparateSound::refused;
  const VideoClip& clip = state.clips[i];
  if (clip.isMuted || isItemLocked(state, clipID)) return SeparateSound::refused;
  if (!(std::abs(clip.speed - 1) <= kNormalSpeedTolerance)) return SeparateSound::retimed;
  const std::optional<int> lane = openAudioTrack(clip.timelineStart, clip.sourceDuration, 0, state);
  if (!lane) return SeparateSound::noOpenTrack;
  const QUuid link = QUuid::createUuid();
  const AudioClip sound = soundOf(clip, *lane, link);
  store.mutate([&](ProjectState& s) {
    s.clips[i].isMuted = true;
    s.clips[i].linkID = link;
    if (*lane >= s.audioTrackCount) s.audioTrackCount = *lane + 1;
    s.audio.append(sound);
  });
  return SeparateSound::separated;
}

}  // namespace EditorOps
