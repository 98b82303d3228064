#pragma once
// Identical calls share one job: the first call for a key runs the work,
// every call for the same key made meanwhile joins it and gets a copy of
// its value or its exception. The key is the caller's (a result file, a
// cache key).
//
// Cancel: a joined caller's CancelFlag ends only its own wait (looked at
// every kCancelPollMs). When the work of the call that started it ends with
// CancelledError, the callers that joined it run the work again themselves,
// the first of them as the new owner. A finished job is forgotten: a later
// call runs the work again (the work itself looks at its cache).
//
// Main thread: the table and the jobs live on the thread that calls run().

#include "Platform/Cancel.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// One running job, watched by the callers that joined it.
class SharedJob : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kCancelPollMs{20};

  bool done = false;
  bool ownerCancelled = false;  // the work ended on its owner's cancel
  std::exception_ptr error;

  void finish() {
    done = true;
    emit finished();
  }

  // Until finish(), or the caller's cancel (throws CancelledError).
  QCoro::Task<> wait(CancelFlag cancel) {
    while (!done) {
      co_await qCoro(this, &SharedJob::finished, kCancelPollMs);
      cancel.throwIfCancelled();
    }
  }

 signals:
  void finished();
};

template <class T>
class SharedJobs {
 public:
  struct Outcome {
    T value;
    bool joined = false;  // made by another call
  };

  // work() unless a call with `key` is running it: then that call's outcome.
  QCoro::Task<Outcome> join(QString key, std::function<QCoro::Task<T>()> work,
                            CancelFlag cancel = {}) {
    for (;;) {
      cancel.throwIfCancelled();
      if (const std::shared_ptr<Entry> running = running_.value(key)) {
        co_await running->job.wait(cancel);
        if (running->job.ownerCancelled) continue;  // run it again, as its own
        if (running->job.error) std::rethrow_exception(running->job.error);
        Outcome copy{*running->value, true};  // the value stays for the other callers
        co_return copy;
      }

      const auto entry = std::make_shared<Entry>();
      running_.insert(key, entry);
      const auto finish = [this, &key, &entry] {
        if (running_.value(key) == entry) running_.remove(key);
        entry->job.finish();  // wakes the joined callers
      };
      try {
        entry->value = co_await work();
      } catch (const CancelledError&) {
        entry->job.ownerCancelled = true;
        finish();
        throw;
      } catch (...) {
        entry->job.error = std::current_exception();
        finish();
        throw;
      }
      finish();
      Outcome copy{*entry->value, false};
      co_return copy;
    }
  }

  QCoro::Task<T> run(QString key, std::function<QCoro::Task<T>()> work, CancelFlag cancel = {}) {
    Outcome outcome = co_await join(std::move(key), std::move(work), std::move(cancel));
    co_return std::move(outcome.value);
  }

  bool isRunning(const QString& key) const { return running_.contains(key); }

 private:
  struct Entry {
    SharedJob job;
    std::optional<T> value;
  };
  QHash<QString, std::shared_ptr<Entry>> running_;
};
