#pragma once
// The cancel flags of the jobs a worker of our own holds, raised together
// when the worker stops at teardown, so long jobs end at their next check
// instead of holding up the process's exit.
//
// A job holds its flag for as long as the returned Held lives (across a
// co_await too). Thread-safe.

#include "Platform/Cancel.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

class CancelFlags {
 public:
  class [[nodiscard]] Held {
   public:
    Held(CancelFlags& flags, quint64 serial) : flags_(&flags), serial_(serial) {}
    Held(Held&& other) noexcept
        : flags_(std::exchange(other.flags_, nullptr)), serial_(other.serial_) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (!flags_) return;
      QMutexLocker lock(&flags_->mutex_);
      flags_->flags_.remove(serial_);
    }

   private:
    CancelFlags* flags_;
    quint64 serial_;
  };

  Held hold(const CancelFlag& flag) {
    QMutexLocker lock(&mutex_);
    const quint64 serial = ++serial_;
    flags_.insert(serial, flag);
    return Held(*this, serial);
  }

  void cancelAll() {
    QMutexLocker lock(&mutex_);
    for (CancelFlag& flag : flags_) flag.cancel();
  }

 private:
  QMutex mutex_;
  QHash<quint64, CancelFlag> flags_;
  quint64 serial_ = 0;
};
