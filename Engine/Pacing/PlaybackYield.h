#pragma once
// How background media work (waveform decodes, filmstrip frames, the
// picture index) keeps out of playback's way: while the player plays it
// waits in steps, but for at most `longest` seconds of continuous playback
// (kLongest by default), after which it goes ahead while playback
// continues. With `lastTouch` set it also holds for `touchQuiet` seconds
// after the user's last touch of the transport (a seek, a scrub, a pause),
// so a user working the transport is not slowed down. Work already cached
// is never held back.
//
// The readings are injectable for tests; player() reads the playback
// controller's process-wide flags and the monotonic clock. A value is
// copied freely; wait() runs on the awaiting thread's event loop and blocks
// no thread; block() is for worker threads without an event loop.

#include "Platform/Cancel.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <limits>

struct PlaybackYield {
  static constexpr double kLongest = 300.0;  // seconds of playback waited for at most
  static constexpr double kForever = std::numeric_limits<double>::infinity();

  std::function<bool()> busy;         // playback runs
  std::function<double()> busySince;  // uptime seconds when it last started
  std::function<double()> now;        // uptime seconds
  std::chrono::milliseconds step{300};
  double longest = kLongest;  // kForever: wait as long as playback runs
  // Uptime seconds of the last transport touch; unset: touches are not read.
  std::function<double()> lastTouch;
  double touchQuiet = 0;  // seconds held after a touch
  // block()'s sleep of one step; default: the calling thread sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;

  // The playback controller's flags and Uptime::now().
  static PlaybackYield player();
  // player() that also holds `quiet` seconds after the last transport touch
  // and waits as long as playback runs (the background picture index).
  static PlaybackYield playerAndTouch(double quiet);

  // Playback runs (for at most `longest` seconds so far), or the last touch
  // was less than touchQuiet seconds ago.
  bool holding() const;
  // Sleeps one step at a time while holding() and `cancel` is not raised.
  QCoro::Task<void> wait(CancelFlag cancel = {}) const;
  // The same, blocking the calling thread; false when `cancel` ended it.
  bool block(const CancelFlag& cancel) const;
};
