#pragma once
// Selecting every timeline item of the document.

class EditorUIState;
class ProjectStore;

namespace TimelineSelection {

// Selects every video, audio and motion clip. The primary item stays when
// one is set, else it becomes one member of the new selection. False, with
// nothing changed, for a document without items.
bool selectAll(const ProjectStore& store, EditorUIState& ui);

}  // namespace TimelineSelection
