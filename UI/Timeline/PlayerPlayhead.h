#pragma once
// The timeline panel's playhead over the application's playback controller:
// reads and moves go to the player, and the player's time and playing
// signals are passed on. Scrubbing pauses first and goes no further than the
// programme's end; seeking keeps the player's own overshoot clamp.
//
// Main thread only; the controller must outlive this object.

#include "UI/Timeline/TimelinePlayhead.h"

class PlaybackController;

class PlayerPlayhead : public TimelinePlayhead {
  Q_OBJECT

 public:
  explicit PlayerPlayhead(PlaybackController& player, QObject* parent = nullptr);

  double currentTime() const override;
  bool isPlaying() const override;
  void seek(double seconds) override;
  void scrub(double seconds) override;
  void togglePlayback() override;

 private:
  PlaybackController& player_;
};
