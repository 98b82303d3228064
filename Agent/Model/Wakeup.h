#pragma once
// Awaits the first of several signals: connect each source with `on`, then
// `co_await wakeup.wait()`. Used by the model client to sleep until a reply
// has news, a timer fires or a CancelSignal is raised. Main thread only;
// the object must outlive the wait (keep it on the coroutine's frame).

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>

class CancelSignal;

class Wakeup : public QObject {
  Q_OBJECT

 public:
  template <class Sender, class Signal>
  void on(Sender* sender, Signal signal) {
    if (sender) connect(sender, signal, this, &Wakeup::fired);
  }

  QCoro::Task<> wait();

  // Sleeps `duration`, ending early when `cancel` (may be null) is raised.
  static QCoro::Task<> sleep(std::chrono::milliseconds duration, const CancelSignal* cancel);

 signals:
  void fired();
};
