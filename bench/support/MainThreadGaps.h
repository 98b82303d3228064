#pragma once
// The longest stall of the main thread while some work runs: a 1 ms timer
// on the thread notes the longest gap between its ticks, from start() to
// longestMs(). Main thread; the work must let the event loop run (await,
// waitFor), or the whole work is one gap.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class MainThreadGaps {
 public:
  MainThreadGaps() {
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      worst_ = std::max(worst_, now - last_);
      last_ = now;
    });
  }
  void start() {
    worst_ = 0;
    last_ = 0;
    clock_.start();
    ticker_.start();
  }
  // Stops the timer; the longest gap since start(), in milliseconds.
  double longestMs() {
    ticker_.stop();
    return double(worst_) / 1e6;
  }

 private:
  QTimer ticker_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 worst_ = 0;
};
