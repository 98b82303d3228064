#pragma once
// The keyboard's door to the application's player.
//
// The playhead, play/pause and seeking forward to the player one for one.
// The player has no shuttle or edit stepping yet: those calls do nothing
// until it gains them.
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
  PlaybackController& player_;
};
