#include "Engine/Edit/EditorOpsSequenceRange.h"

#include "Engine/Project/ProjectStore.h"

namespace EditorOps {

void setInPoint(std::optional<double> seconds, ProjectStore& store) {
  store.mutate([seconds](ProjectState& s) {
    s.inPoint = seconds;
    if (seconds && s.outPoint && *seconds >= *s.outPoint) s.outPoint.reset();
  });
}

void setOutPoint(std::optional<double> seconds, ProjectStore& store) {
  store.mutate([seconds](ProjectState& s) {
    s.outPoint = seconds;
    if (seconds && s.inPoint && *seconds <= *s.inPoint) s.inPoint.reset();
  });
}

}  // namespace EditorOps
