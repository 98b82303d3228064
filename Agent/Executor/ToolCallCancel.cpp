#include "Agent/Executor/ToolCallCancel.h"

#include "Agent/Model/CancelSignal.h"

namespace ToolCallCancel {

namespace {
std::shared_ptr<CancelSignal>& slot() {
  static std::shared_ptr<CancelSignal> current;  // main thread only
  return current;
}
}  // namespace

bool mutate(ProjectStore& store, const CancelSignal* cancel, const ProjectStore::Change& change) {
  if (cancel && cancel->isCancelled()) return false;
  store.mutate(change);
  return true;
}

std::shared_ptr<CancelSignal> current() { return slot(); }

CancelFlag currentFlag() {
  CancelFlag flag;
  if (const std::shared_ptr<CancelSignal> signal = current()) {
    if (signal->isCancelled()) flag.cancel();
    QObject::connect(signal.get(), &CancelSignal::cancelled, [flag]() mutable { flag.cancel(); });
  }
  return flag;
}

Scope::Scope(std::shared_ptr<CancelSignal> cancel) : previous_(std::move(slot())) {
  slot() = std::move(cancel);
}

Scope::~Scope() { slot() = std::move(previous_); }

}  // namespace ToolCallCancel
