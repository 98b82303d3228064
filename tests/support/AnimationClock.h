#pragma once
// A clock for the views' animations that only moves when a test says so:
// while one lives, Qt's animation timer and the kit's Motion::now() read its
// time, so a test starts a
// change, advances the clock by a number of milliseconds and reads what the
// view shows at exactly that moment. It also turns the kit's instant switch
// off for its lifetime (and puts the switch back afterwards), so the views
// animate even in a binary whose other tests keep them instant. One at a
// time, on the main thread. Header-only; for binaries that link Design.

#include "Design/Motion.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

class AnimationClock : public QAnimationDriver {
 public:
  AnimationClock() : wasInstant_(Motion::instant()) {
    Motion::setInstant(false);
    Motion::setTimeSource([this] { return now_; });
    install();
  }
  ~AnimationClock() override {
    uninstall();
    Motion::setTimeSource(nullptr);
    Motion::setInstant(wasInstant_);
  }
  AnimationClock(const AnimationClock&) = delete;
  AnimationClock& operator=(const AnimationClock&) = delete;

  // Runs the pending starts of animations begun since the last call (Qt
  // registers them from the event loop), then moves time on by
  // `milliseconds` and lets every running animation catch up to it.
  void advance(int milliseconds) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    advanceAnimation();
    now_ += std::max(0, milliseconds);
    advanceAnimation();
    // The views settle at this moment: the layouts the new values asked
    // for run, and what finished animations let go of (deleteLater) goes.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Moves to `milliseconds` after the clock was made (never backwards).
  void advanceTo(qint64 milliseconds) { advance(int(std::max<qint64>(0, milliseconds - now_))); }
  qint64 now() const { return now_; }

  // Qt's timer counts from the moment it starts the driver (it stops it
  // whenever no animation runs), so the time given is the time since then.
  qint64 elapsed() const override { return now_ - startedAt_; }
  // Qt's timer asks for a frame: time stands still until the test moves it.
  void advance() override { advanceAnimation(); }

 protected:
  void start() override {
    startedAt_ = now_;
    QAnimationDriver::start();
  }

 private:
  qint64 now_ = 0;
  qint64 startedAt_ = 0;
  bool wasInstant_;
};
