#pragma once
// Cooperative cancellation shared between a task and the work it starts.
//
// A CancelFlag is a handle to one shared flag: copies (handed to a
// QtConcurrent worker, captured by a coroutine) see the same state. Setting
// it never interrupts anything by itself; a coroutine checks it after every
// co_await and a worker checks it between units of work, and each stops at
// the first check that finds it set. Thread-safe; cancel() is one-way.

#include <atomic>
#include <exception>
#include <memory>

// Thrown by CancelFlag::throwIfCancelled(), for code that unwinds a whole
// call chain on cancellation instead of returning early at each level.
struct CancelledError : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

class CancelFlag {
 public:
  CancelFlag() : state_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() noexcept { state_->store(true, std::memory_order_release); }
  bool isCancelled() const noexcept { return state_->load(std::memory_order_acquire); }

  void throwIfCancelled() const {
    if (isCancelled()) throw CancelledError{};
  }

 private:
  std::shared_ptr<std::atomic<bool>> state_;
};
