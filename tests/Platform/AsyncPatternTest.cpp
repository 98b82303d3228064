// The async pattern every later service follows: a QCoro task on the main
// thread awaits timers and QtConcurrent work, resumes on the main thread after
// each await, and checks a CancelFlag after every await.

#include "Platform/Cancel.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QtConcurrent>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

QThread* mainThread() { return QCoreApplication::instance()->thread(); }

struct Trace {
  QList<QThread*> resumedOn;  // the thread after each await
  QThread* workerThread = nullptr;
  bool committed = false;
};

// Waits, sums 1..n on a worker, and "commits" the sum; stops at the first
// await after which `cancel` is set. The worker checks the flag between
// items and gives up early when it is set.
QCoro::Task<std::optional<qint64>> sumLater(int n, CancelFlag cancel, Trace* trace,
                                            std::chrono::milliseconds delay = 5ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
  trace->resumedOn << QThread::currentThread();
  if (cancel.isCancelled()) co_return std::nullopt;

  const qint64 sum = co_await QtConcurrent::run([n, cancel, trace]() -> qint64 {
    trace->workerThread = QThread::currentThread();
    qint64 s = 0;
    for (int i = 1; i <= n && !cancel.isCancelled(); ++i) {
      s += i;
      if (n > 1000) QThread::usleep(10);
    }
    return s;
  });
  trace->resumedOn << QThread::currentThread();
  if (cancel.isCancelled()) co_return std::nullopt;

  trace->committed = true;
  co_return sum;
}

TEST(AsyncPattern, TaskAwaitsTimerAndWorkerAndResumesOnTheMainThread) {
  Trace trace;
  const std::optional<qint64> sum = QCoro::waitFor(sumLater(100, CancelFlag(), &trace));
  EXPECT_EQ(sum, 5050);
  EXPECT_TRUE(trace.committed);
  EXPECT_EQ(trace.resumedOn, (QList<QThread*>{mainThread(), mainThread()}));
  ASSERT_NE(trace.workerThread, nullptr);
  EXPECT_NE(trace.workerThread, mainThread());
}

TEST(AsyncPattern, CancellingWhileWaitingStopsAtTheNextAwait) {
  Trace trace;
  CancelFlag cancel;
  QTimer::singleShot(5ms, [cancel]() mutable { cancel.cancel(); });
  const auto sum = QCoro::waitFor(sumLater(100, cancel, &trace, 200ms));
  EXPECT_EQ(sum, std::nullopt);
  EXPECT_EQ(trace.resumedOn.size(), 1);    // stopped after the timer
  EXPECT_EQ(trace.workerThread, nullptr);  // the worker never started
  EXPECT_FALSE(trace.committed);
}

TEST(AsyncPattern, CancellingWhileTheWorkerRunsStopsBothBeforeTheCommit) {
  Trace trace;
  CancelFlag cancel;
  // The worker needs far longer than this (100 000 items, 10 µs each).
  QTimer::singleShot(30ms, [cancel]() mutable { cancel.cancel(); });
  const auto sum = QCoro::waitFor(sumLater(100000, cancel, &trace));
  EXPECT_EQ(sum, std::nullopt);
  EXPECT_EQ(trace.resumedOn, (QList<QThread*>{mainThread(), mainThread()}));
  EXPECT_NE(trace.workerThread, nullptr);
  EXPECT_FALSE(trace.committed);
}

TEST(AsyncPattern, CancelFlagCopiesShareOneState) {
  CancelFlag a;
  const CancelFlag b = a;
  EXPECT_FALSE(b.isCancelled());
  EXPECT_NO_THROW(b.throwIfCancelled());
  a.cancel();
  EXPECT_TRUE(b.isCancelled());
  EXPECT_THROW(b.throwIfCancelled(), CancelledError);
  EXPECT_FALSE(CancelFlag().isCancelled());  // a new flag is a new state
}

}  // namespace
