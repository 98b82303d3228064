#pragma once
// How a tool body honours the cancellation of its call: every change it makes
// to the document goes through `mutate`, which refuses once the call was
// abandoned (its watchdog gave up, or the user stopped the run), so a late
// finish leaves the document and its undo history exactly as they were.
// Main thread only.

#include "Engine/Project/ProjectStore.h"

class CancelSignal;

namespace ToolCallCancel {

// One undoable change unless `cancel` (may be null) is raised; returns
// whether the change was applied.
bool mutate(ProjectStore& store, const CancelSignal* cancel, const ProjectStore::Change& change);

}  // namespace ToolCallCancel
