#include "UI/Timeline/TimelineClipboardActions.h"

#include "Engine/EditorState/TimelineSelectAll.h"

namespace TimelineClipboardActions {

bool selectAll(const ProjectStore& store, EditorUIState& ui) {
  return TimelineSelection::selectAll(store, ui);
}

}  // namespace TimelineClipboardActions
