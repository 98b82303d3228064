#pragma once
// The keyboard's door to the application's player.
//
// Every call goes to the player one for one: the playhead, play/pause,
// seeking, J/L shuttle and previous/next edit.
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
