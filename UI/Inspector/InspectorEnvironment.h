#pragma once
// What every inspector reads from the editor: the document store, the
// editor's interface state and the live preview it refreshes after a live
// edit of the picture. All three outlive the inspectors. Main thread only.

class EditorUIState;
class PreviewEngine;
class ProjectStore;

struct InspectorEnvironment {
  ProjectStore& store;
  EditorUIState& ui;
  PreviewEngine& engine;

  // Hands the store's current document to the preview, so a paused frame
  // follows a live edit that does not bump the revision.
  void playbackRefresh() const;
};
