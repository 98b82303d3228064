#include "Agent/Model/Wakeup.h"

#include "Agent/Model/CancelSignal.h"

#include <QTimer>

QCoro::Task<> Wakeup::wait() { co_await qCoro(this, &Wakeup::fired); }

QCoro::Task<> Wakeup::sleep(std::chrono::milliseconds duration, const CancelSignal* cancel) {
  if (cancel && cancel->isCancelled()) co_return;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  Wakeup wakeup;
  wakeup.on(&timer, &QTimer::timeout);
  wakeup.on(cancel, &CancelSignal::cancelled);
  timer.start(duration);
  co_await wakeup.wait();
}
