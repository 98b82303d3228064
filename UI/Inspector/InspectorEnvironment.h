#pragma once
// What every inspector reads from the editor: the document store, the
// editor's interface state and the live preview it refreshes after a live
// edit of the picture, plus the services the video-clip cards call (the
// engine's own, with a playhead at 0, when none are given), and the agent
// session that refine requests go to. All outlive the inspectors. Main
// thread only.

#include <memory>

class AgentSession;
class EditorUIState;
class PreviewEngine;
class ProjectStore;
struct VideoCardServices;

struct InspectorEnvironment {
  InspectorEnvironment(ProjectStore& store, EditorUIState& ui, PreviewEngine& engine,
                       std::shared_ptr<VideoCardServices> cards = nullptr);

  ProjectStore& store;
  EditorUIState& ui;
  PreviewEngine& engine;
  std::shared_ptr<VideoCardServices> cards;
  // Not owned; none: refine requests go nowhere.
  AgentSession* session = nullptr;

  // Hands the store's current document to the preview, so a paused frame
  // follows a live edit that does not bump the revision.
  void playbackRefresh() const;
};
