#pragma once
// "watch_clip" (WatchTool.cpp): one question about a window of at most
// 120 s of a library file or of the file behind a timeline clip, answered
// by the hosted video model when it can watch the window, else by the
// frames engine from a contact sheet, the words, the sound classes and the
// levels of the window. Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QString>

namespace WatchTool {

void registerTools(ToolBodies::Table& table);  // "watch_clip"

inline const QString kFramesModel = QStringLiteral("claude-sonnet-5");
inline constexpr double kLongestWindow = 120;  // seconds

// The frames engine's system text.
const QString& framesPrompt();

// Contact-sheet tiles for a window of `length` seconds: one per 3 s, 6…20.
int tileCount(double length);

}  // namespace WatchTool
