#pragma once
// Waiting for background work with a deadline. The awaiting coroutine
// resumes on its own thread (the main thread) when the future finishes or
// the deadline passes, whichever comes first; work that runs out its
// deadline is not stopped here (hand it a CancelFlag for that) and its
// result, when it comes, is dropped.
//
// Thread contract: await on a thread with an event loop.

#include <QFuture>
#include <QFutureWatcher>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace Deadline {

// Whether `future` finished within `deadline`.
template <typename T>
QCoro::Task<bool> finishedWithin(QFuture<T> future, std::chrono::milliseconds deadline) {
  if (future.isFinished()) co_return true;
  QFutureWatcher<T> watcher;
  watcher.setFuture(future);
  // The watcher reports through the event loop, so nothing is missed
  // between setFuture and the await.
  if (!future.isFinished()) co_await qCoro(&watcher, &QFutureWatcherBase::finished, deadline);
  co_return future.isFinished();
}

// The future's result, or none when it did not finish within `deadline`.
template <typename T>
QCoro::Task<std::optional<T>> resultWithin(QFuture<T> future, std::chrono::milliseconds deadline) {
  QCoro::Task<bool> waiting = finishedWithin(future, deadline);
  const bool done = co_await std::move(waiting);
  if (!done || future.resultCount() == 0) co_return std::nullopt;
  co_return future.result();
}

}  // namespace Deadline
