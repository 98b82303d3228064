#pragma once
// An AnimationClock that keeps Qt's animation timer running from the moment
// it is made, so a change a test starts afterwards is timed from that moment
// exactly. Qt's timer takes the wall clock when it starts again after an
// earlier test's animations ended, and lays the gap on the first step of
// whatever runs then; a long animation started here takes that step and
// keeps the timer running until the clock goes. Header-only; main thread.

#include "support/AnimationClock.h"

class SteadyAnimationClock : public AnimationClock {
 public:
  SteadyAnimationClock() {
    keepRunning_.to(1, MotionTiming::linear(24 * 3600));
    advance(0);
  }

 private:
  AnimatedValue keepRunning_;
};
