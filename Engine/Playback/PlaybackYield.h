#pragma once
// How background media work (waveform decodes, filmstrip frames) keeps out
// of playback's way: while the player plays it waits in steps, but for at
// most kLongest seconds of continuous playback, after which it goes ahead
// while playback continues. Work already cached is never held back.
//
// The three readings are injectable for tests; player() reads the
// playback controller's process-wide flags and the monotonic clock. A
// value is copied freely; wait() runs on the awaiting thread's event loop
// and blocks no thread.

#include "Platform/Cancel.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

struct PlaybackYield {
  static constexpr double kLongest = 300.0;  // seconds of playback waited for at most

  std::function<bool()> busy;         // playback runs
  std::function<double()> busySince;  // uptime seconds when it last started
  std::function<double()> now;        // uptime seconds
  std::chrono::milliseconds step{300};

  // The playback controller's flags and Uptime::now().
  static PlaybackYield player();

  // Playback runs, and has run for at most kLongest seconds.
  bool holding() const;
  // Sleeps one step at a time while holding() and `cancel` is not raised.
  QCoro::Task<void> wait(CancelFlag cancel = {}) const;
};
