#pragma once
// The keyboard's door to the application's player.
//
// The player of this build has no playhead clock or transport yet, so this
// door is the least form of it: the playhead reads 0 s and every transport
// call does nothing. When the player gains its transport, these calls
// forward to it one for one.
//
// Main thread only.

#include "Engine/Shortcuts/EditorCommandTargets.h"

class PlaybackController;

class PlaybackTransport : public EditorTransport {
 public:
  explicit PlaybackTransport(PlaybackController& player) : player_(player) {}

  double currentTime() const override;
  void togglePlayback() override;
  void shuttle(bool forward) override;
  void pause() override;
  void seek(double seconds) override;
  void goToPreviousEdit(const ProjectState& state) override;
  void goToNextEdit(const ProjectState& state) override;

 private:
  [[maybe_unused]] PlaybackController& player_;
};
