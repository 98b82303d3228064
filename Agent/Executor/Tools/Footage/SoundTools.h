#pragma once
// "detect_sounds" (SoundTools.cpp): what the on-device sound classifier
// hears in a library asset, a timeline clip's source or a file given by
// path, within an optional window of source seconds. Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

namespace SoundTools {

void registerTools(ToolBodies::Table& table);  // "detect_sounds"

// At most this many merged events are listed (the count says how many there were).
inline constexpr qsizetype kMostEvents = 60;
// Dominant labels listed.
inline constexpr int kDominantLabels = 6;

}  // namespace SoundTools
