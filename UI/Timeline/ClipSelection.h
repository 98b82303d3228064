#pragma once
// What a click on a clip block selects, and which items a drag that starts
// on a block moves. A clip and the clips sharing its link id form one group
// unless Alt is held; the editor state remembers an Alt-click
// (EditorUIState::linkIsolated) so that a drag right after it moves the
// selected items without their partners. Motion clips form groups of one.
//
// Main thread only. Both rules read the store's current document.

#include <qnamespace.h>
#include <QSet>
#include <QUuid>

class EditorUIState;
class ProjectStore;

namespace ClipSelection {

// A click on item `id` with `modifiers` held (Alt: the item alone; Shift or
// Ctrl: toggle; otherwise select). Sets linkIsolated to whether Alt was held.
void handleTap(const QUuid& id, Qt::KeyboardModifiers modifiers, EditorUIState& ui,
               const ProjectStore& store);

// The ids a drag starting on `id` moves. A selected item: the selection
// (with every selected item's link group unless linkIsolated). An unselected
// item: its link group, which becomes the selection with `id` as primary.
QSet<QUuid> dragSet(const QUuid& id, EditorUIState& ui, const ProjectStore& store);

}  // namespace ClipSelection
