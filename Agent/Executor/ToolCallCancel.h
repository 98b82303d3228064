#pragma once
// How a tool body honours the cancellation of its call: every change it makes
// to the document goes through `mutate`, which refuses once the call was
// abandoned (its watchdog gave up, or the user stopped the run), so a late
// finish leaves the document and its undo history exactly as they were.
//
// A body run through the executor finds its call's cancellation with
// `current()`, which is valid while the body starts, up to its first
// suspension: the body takes its own copy at once.
//
// Main thread only.

#include "Engine/Project/ProjectStore.h"
#include "Platform/Cancel.h"

#include <memory>

class CancelSignal;

namespace ToolCallCancel {

// One undoable change unless `cancel` (may be null) is raised; returns
// whether the change was applied.
bool mutate(ProjectStore& store, const CancelSignal* cancel, const ProjectStore::Change& change);

// The cancellation of the tool call whose body is starting; null outside a
// run's tool call.
std::shared_ptr<CancelSignal> current();

// The current call's cancellation as a flag for Engine work that takes a
// `CancelFlag` (raised now if the call already is, and when it is later);
// a flag never raised outside a run's tool call.
CancelFlag currentFlag();

// Makes `cancel` current for the scope's lifetime (the synchronous start of
// one tool call); the previous one comes back at its end.
class Scope {
 public:
  explicit Scope(std::shared_ptr<CancelSignal> cancel);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::shared_ptr<CancelSignal> previous_;
};

}  // namespace ToolCallCancel
