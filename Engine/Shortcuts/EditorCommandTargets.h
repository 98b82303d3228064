#pragma once
// What editor commands act on: the document store, the editor state, and
// two narrow doors to the player and the agent run, so that the commands
// need neither the player's internals nor the agent library.
//
// Main thread only, like everything the commands touch.

class EditorUIState;
class ProjectStore;
struct ProjectState;

// The player as the keyboard drives it. Times are timeline seconds.
class EditorTransport {
 public:
  virtual ~EditorTransport() = default;
  // The playhead.
  virtual double currentTime() const = 0;
  // Stops when playing; otherwise starts (from 0 when at or past the end);
  // nothing for a programme of length 0.
  virtual void togglePlayback() = 0;
  // Shuttle playback: repeats in one direction double the rate up to 4x.
  virtual void shuttle(bool forward) = 0;
  // Stops where the playhead is.
  virtual void pause() = 0;
  // Moves the playhead; the player keeps it within its own limits.
  virtual void seek(double seconds) = 0;
  // To the nearest clip boundary more than 0.02 s before / after the playhead.
  virtual void goToPreviousEdit(const ProjectState& state) = 0;
  virtual void goToNextEdit(const ProjectState& state) = 0;
};

// The agent run of the open project.
class AgentRunControl {
 public:
  virtual ~AgentRunControl() = default;
  virtual bool isRunning() const = 0;
  virtual void stop() = 0;  // nothing when no run is in progress
};

struct EditorCommandTargets {
  ProjectStore& store;
  EditorTransport& transport;
  EditorUIState& ui;
  AgentRunControl& agent;
};
