#pragma once
// Counts the emissions of one signal while it lives.

#include <QObject>

class SignalCount {
 public:
  template <typename Sender, typename Signal>
  SignalCount(const Sender* sender, Signal signal)
      : connection_(QObject::connect(sender, signal, [this] { ++count_; })) {}
  ~SignalCount() { QObject::disconnect(connection_); }
  SignalCount(const SignalCount&) = delete;
  SignalCount& operator=(const SignalCount&) = delete;

  int count() const { return count_; }

 private:
  int count_ = 0;
  QMetaObject::Connection connection_;
};
