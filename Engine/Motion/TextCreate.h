#pragma once
// Builds a new title: a motion clip whose document holds one text layer,
// placed at a free start near a given time on a free upper video track. The
// document is only read; the caller inserts the clip (raising
// `videoTrackCount` when the clip's track does not exist yet).
//
// The named text styles are not in this build: a title keeps the text-layer
// defaults at size 1/9 of the frame height, raised to y 0.42.

#include "Engine/Model/ProjectState.h"
#include "Engine/Motion/MotionClip.h"

#include <QString>

namespace TextCreate {

// The top video track, held to 1...7; when that one is locked, the lowest
// unlocked track of 1...7; when all are locked, the top track all the same.
// The track may not exist yet.
qint64 titleTrack(const ProjectState& state);

// A 4-second title of `content` at the first legal start at or near
// max(atSeconds, 0) on `titleTrack(state)`. Never fails.
MotionClip titleClip(const QString& content, double atSeconds, const ProjectState& state);

}  // namespace TextCreate
