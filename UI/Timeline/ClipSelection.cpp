#include "UI/Timeline/ClipSelection.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"

namespace ClipSelection {

void handleTap(const QUuid& id, Qt::KeyboardModifiers modifiers, EditorUIState& ui,
               const ProjectStore& store) {
  const bool alone = modifiers.testFlag(Qt::AltModifier);
  const QSet<QUuid> target = alone ? QSet<QUuid>{id} : EditorOps::linkedIDs(id, store.state());
  if (modifiers.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier))
    ui.toggle(target, id);
  else
    ui.select(target, id);
  ui.linkIsolated = alone;
}

QSet<QUuid> dragSet(const QUuid& id, EditorUIState& ui, const ProjectStore& store) {
  const QSet<QUuid> selection = ui.selectedIDs();
  if (selection.contains(id)) {
    if (ui.linkIsolated) return selection;
    QSet<QUuid> moved = selection;
    for (const QUuid& s : selection) moved |= EditorOps::linkedIDs(s, store.state());
    return moved;
  }
  const QSet<QUuid> group = EditorOps::linkedIDs(id, store.state());
  ui.select(group, id);
  ui.linkIsolated = false;
  return group;
}

}  // namespace ClipSelection
