#pragma once
// A cancellation request shared between a caller and a running model call.
// The call checks it at every await point and wakes up when `cancelled` is
// emitted, so a raised request ends the call at once. Main thread only; once
// raised it stays raised. (Work on other threads uses the thread-safe
// CancelFlag of Platform/Cancel.h, which is polled, not signalled.)

#include <QObject>

class CancelSignal : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool isCancelled() const { return cancelled_; }
  void cancel();

 signals:
  void cancelled();

 private:
  bool cancelled_ = false;
};
