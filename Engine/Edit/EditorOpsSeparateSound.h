#pragma once
// A picture's sound on a lane of its own, without landing over other sound
// or on a locked lane. The forms and rules of EditorOps.h hold: the
// store-level operation refuses without touching the store or makes exactly
// one `mutate`. Main thread only.

#include "Engine/Model/ProjectState.h"

#include <QUuid>

#include <optional>

class ProjectStore;

namespace EditorOps {

// The first audio track from max(from, 0) up to 7 that is unlocked and
// holds no sound over [start, start + duration) (the overlap rule of
// freeAudioTrack); nullopt when there is none.
std::optional<int> openAudioTrack(double start, double duration, int from,
                                  const ProjectState& state);

// The sound item that carries `clip`'s sound on `track`, linked by `link`:
// the same source span at the same timeline start and the clip's volume.
// Fades and gain stay with the caller, which knows whether they move.
AudioClip soundOf(const VideoClip& clip, int track, const QUuid& link);

enum class SeparateSound {
  separated,
  refused,      // no such video clip, the clip is muted, or its track is locked
  retimed,      // the clip does not play at speed 1 (a sound item has no speed)
  noOpenTrack,  // no unlocked audio track is free under the clip
};

// Moves the clip's sound into a new audio item linked to it and mutes the
// clip, like separateAudio, but on `openAudioTrack` from track 0 over the
// clip's span. A clip at any speed but 1 keeps its sound: a sound item
// plays its source at normal speed and would drift from the picture.
SeparateSound separateAudioToOpenTrack(const QUuid& clipID, ProjectStore& store);

}  // namespace EditorOps
