#pragma once
// Timeline commands over the editor's selection and clipboard.

class EditorUIState;
class ProjectStore;

namespace TimelineClipboardActions {

// Selects every video, audio and motion clip of the document, with no
// primary clip; returns whether anything was selected (an empty document
// leaves the selection as it was).
bool selectAll(const ProjectStore& store, EditorUIState& ui);

}  // namespace TimelineClipboardActions
