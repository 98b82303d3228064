#pragma once
// The commands a key chord can run in the editor. The declaration order is
// fixed: a command's position (0 to 49) is its one-byte code in the binding
// tables, and code 50 means no command.

#include <QHashFunctions>
#include <QtGlobal>

enum class EditorCommand : quint8 {
  playPause,
  shuttleReverse,
  shuttleStop,
  shuttleForward,
  selectTool,
  razorTool,
  toggleSnap,
  toggleMagnet,
  addText,
  toggleInspector,
  toggleFullscreen,
  focusChat,
  escape,
  muteOrMarker,
  deleteLeaveGap,
  rippleDelete,
  rippleTrimHead,
  rippleTrimTail,
  splitAtPlayhead,
  splitAllTracks,
  markIn,
  markOut,
  clearIn,
  clearOut,
  clearInOut,
  stepBack,
  stepForward,
  stepBackLong,
  stepForwardLong,
  prevEdit,
  nextEdit,
  goToStart,
  goToEnd,
  zoomIn,
  zoomOut,
  zoomFit,
  laneHeightUp,
  laneHeightDown,
  selectAll,
  copy,
  cut,
  paste,
  pasteInsert,
  nudgeLeft,
  nudgeRight,
  nudgeLeftBig,
  nudgeRightBig,
  extendEdit,
  prevMarker,
  nextMarker,
};

inline constexpr quint8 kEditorCommandCount = 50;  // also the "no command" code

inline size_t qHash(EditorCommand command, size_t seed = 0) {
  return ::qHash(static_cast<uint>(command), seed);
}
