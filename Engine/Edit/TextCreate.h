#pragma once
// Builds a new title: a motion clip whose document holds one text layer in
// the default text style, placed at a free start near a given time on a
// free upper video track. The document is only read; the caller inserts the
// clip (raising `videoTrackCount` when the clip's track does not exist yet).
//
// A title is never placed on a locked track: with tracks 1…7 all locked
// there is no title, and the caller tells the user `noFreeTrackMessage()`.

#include "Engine/Model/MotionClip.h"
#include "Engine/Model/ProjectState.h"

#include <QString>

#include <optional>

namespace TextCreate {

// The top video track, held to 1...7; when that one is locked, the lowest
// unlocked track of 1...7; none when all of them are locked. The track may
// not exist yet.
std::optional<qint64> titleTrack(const ProjectState& state);

// A 4-second title of `content` at EditorOps::nearestFreeStart of the frame
// start nearest max(atSeconds, 0) (FrameGrid) on `titleTrack(state)`, styled with the default text
// style for its content and canvas (large titles sit at y 0.42 unless the
// style places them). None when there is no unlocked track for it.
std::optional<MotionClip> titleClip(const QString& content, double atSeconds,
                                    const ProjectState& state);

// What the title command says when it inserts nothing.
QString noFreeTrackMessage();

}  // namespace TextCreate
