#pragma once
// "add_clip_effect", "update_clip_effect" and "remove_clip_effect"
// (EffectTools.cpp): the look stages of footage clips. Loose keys become
// stage settings through ClipEffectInput, as in the clip inspector. Clips
// on locked tracks are skipped; each call that changes something is one
// undo step.
//
// Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

namespace EffectTools {

void registerTools(ToolBodies::Table& table);  // "add_clip_effect", "update_clip_effect",
                                               // "remove_clip_effect"

}  // namespace EffectTools
