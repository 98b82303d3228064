#pragma once
// The preview's clock: where the picture stands and how fast it moves. Only
// the playback controller sets it; the preview's render thread reads it
// through now().
//
// Three settings:
//   pin(t)             time t, rate 0 (paused, scrubbing, seeking, swapping sound)
//   followPlayer()     the audio player's audible time and rate
//   runManually(t, r)  t + (uptime − anchor uptime) × r, at rate r (reverse
//                      shuttle, or no playable sound)
// Times are timeline seconds; uptime is Uptime::now() unless a test sets
// `uptime`.
//
// Thread contract: every field is read and written under lock_, which is
// never held together with another lock (the player's own lock is taken
// inside now(), after lock_ is released). The uptime source is called
// with lock_ held and must take no lock of ours.

#include <functional>
#include <mutex>
#include <optional>

class AudioPlayer;

class PlaybackClock {
 public:
  struct Manual {
    double anchorTime = 0;
    double anchorUptime = 0;
    double rate = 0;
  };
  struct Reading {
    double time = 0;
    double rate = 0;
  };

  PlaybackClock();

  // Main thread, before any reader starts.
  void setPlayer(const AudioPlayer* player);
  // Replaces the uptime source (tests). Any thread.
  void setUptimeSource(std::function<double()> uptime);
  double uptime() const;

  void pin(double time);
  void followPlayer();
  void runManually(double time, double rate);

  // Any thread.
  Reading now() const;
  std::optional<double> override() const;
  std::optional<Manual> manual() const;

 private:
  std::function<double()> uptime_;
  mutable std::mutex lock_;
  const AudioPlayer* player_ = nullptr;
  std::optional<double> override_ = 0.0;
  std::optional<Manual> manual_;
};
