#include "Agent/Run/ToolCallCancel.h"

#include "Agent/Model/CancelSignal.h"

namespace ToolCallCancel {

bool mutate(ProjectStore& store, const CancelSignal* cancel, const ProjectStore::Change& change) {
  if (cancel && cancel->isCancelled()) return false;
  store.mutate(change);
  return true;
}

}  // namespace ToolCallCancel
