#include "UI/Onboarding/CeremonyClock.h"

#include <QTimer>

#include <cmath>

namespace {

int milliseconds(double seconds) {
  return std::isfinite(seconds) && seconds > 0 ? static_cast<int>(std::lround(seconds * 1000)) : 0;
}

class TimerTicker final : public CeremonyClock::Ticker {
 public:
  TimerTicker(double seconds, std::function<void()> tick) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(std::max(1, milliseconds(seconds)));
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start();
  }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

class RealClock final : public CeremonyClock {
 public:
  void after(double seconds, QObject* guard, std::function<void()> then) override {
    QTimer::singleShot(milliseconds(seconds), Qt::PreciseTimer, guard, std::move(then));
  }
  std::unique_ptr<Ticker> every(double seconds, std::function<void()> tick) override {
    return std::make_unique<TimerTicker>(seconds, std::move(tick));
  }
};

}  // namespace

CeremonyClock& CeremonyClock::real() {
  static RealClock clock;
  return clock;
}
