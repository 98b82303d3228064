#pragma once
// Timeline commands over the editor's selection and clipboard.

class EditorUIState;
class ProjectStore;

namespace TimelineClipboardActions {

// Selects every video, audio and motion clip of the document, keeping the
// primary clip or else making one of them primary; returns whether anything
// was selected (an empty document leaves the selection as it was).
bool selectAll(const ProjectStore& store, EditorUIState& ui);

}  // namespace TimelineClipboardActions
