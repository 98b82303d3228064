#pragma once
// Running one editor command against the document, the player, the editor
// state and the agent run.
//
// A command either uses its key (true) or declines it (false). A declined
// command changes nothing, and its key goes on to the rest of the
// application unchanged. Declined when:
//   playPause, shuttleReverse, shuttleForward  the project has no clip
//   toggleInspector, deleteLeaveGap, rippleDelete  nothing is selected
//   toggleFullscreen  the document has no video clip
//   rippleTrimHead/Tail  no video clip at the playhead, or it is locked
//   selectAll, copy, cut  nothing to select / copy
//   paste, pasteInsert  the clipboard is empty
//   nudge*  nothing selected, or the nudge has no room
//   extendEdit  no target clip, or its edit point cannot move
//   prevMarker / nextMarker  no marker more than 0.01 s before / after
// Every other command always uses its key; edit operations that refuse
// then simply change nothing.
//
// The playhead time that edits and inserts take (split, title, marker, in
// and out points, trims, paste, extend) is put on the project's frame grid
// (FrameGrid), so a command pressed while the clock runs between frames
// still cuts and places on a frame. Frame steps go one frame of that grid
// from the playhead's frame, long steps to the frame nearest a second away;
// nudges move clips by kFrame, 1/30 s, whatever the project's frame rate.
// Main thread only; every run reads the state, selection and playhead afresh.

#include "Engine/Shortcuts/EditorCommand.h"
#include "Engine/Shortcuts/EditorCommandTargets.h"

namespace EditorCommands {

inline constexpr double kFrame = 1.0 / 30.0;
inline constexpr double kZoomStep = 1.3;
inline constexpr double kLaneStep = 1.15;

bool run(EditorCommand command, const EditorCommandTargets& targets);

}  // namespace EditorCommands
