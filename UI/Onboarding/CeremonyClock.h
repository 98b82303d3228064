#pragma once
// The time source of the first-run introduction: one-off waits and
// repeating ticks. The real clock runs on Qt timers of the main thread's
// event loop; tests hand in a clock they advance by hand, so the opening's
// 8.3 s and every fade can be walked step by step.
//
// Thread contract: main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CeremonyClock {
 public:
  // A running repeating tick; destroying it stops it.
  class Ticker {
   public:
    virtual ~Ticker() = default;
    virtual void stop() = 0;
  };

  virtual ~CeremonyClock() = default;
  // Calls `then` once, `seconds` from now, unless `guard` is gone by then.
  virtual void after(double seconds, QObject* guard, std::function<void()> then) = 0;
  // Calls `tick` every `seconds` until the returned ticker stops or goes.
  virtual std::unique_ptr<Ticker> every(double seconds, std::function<void()> tick) = 0;

  // The clock of the running application (Qt timers, millisecond steps).
  static CeremonyClock& real();
};
