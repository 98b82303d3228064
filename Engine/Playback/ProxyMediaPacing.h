#pragma once
// How a proxy transcode gives way to the player and to the user, picture
// by picture (called before each source picture on the proxy worker):
//
// - while the player plays, no picture is made: wait kPlayingStep and look
//   again, for at most kLongestPlaying seconds of uninterrupted playing
//   (after that the transcode goes on while playback continues);
// - within kTouchWindow seconds of the last transport touch (a pause, a
//   seek, a scrub, …), wait kTouchStep before the picture;
// - progress reaches the caller at most once per kProgressInterval.
//
// The readings (playing, when playing began, the last touch, the clock) and
// the sleep are injectable; player() reads the playback controller's
// process-wide values and sleeps the calling thread. A value; any thread.

#include <functional>

struct ProxyMediaPacing {
  static constexpr double kLongestPlaying = 300.0;
  static constexpr double kPlayingStep = 0.3;
  static constexpr double kTouchWindow = 0.75;
  static constexpr double kTouchStep = 0.04;
  static constexpr double kProgressInterval = 0.25;

  std::function<bool()> playing;
  std::function<double()> playingSince;  // uptime seconds
  std::function<double()> lastTouch;     // uptime seconds
  std::function<double()> now;           // uptime seconds
  std::function<void(double seconds)> sleep;
  // Checked between waits; true stops waiting.
  std::function<bool()> stop;

  static ProxyMediaPacing player();

  // Blocks as the rules above say before one picture.
  void beforeFrame() const;

  // Passes `fraction` on to `report` when kProgressInterval has passed since
  // the last report (the first report waits that long from 0 uptime).
  class Progress {
   public:
    Progress(const ProxyMediaPacing& pacing, std::function<void(double)> report)
        : pacing_(pacing), report_(std::move(report)) {}
    void operator()(double fraction);

   private:
    const ProxyMediaPacing& pacing_;
    std::function<void(double)> report_;
    double last_ = 0;
  };
};
