// Named worker pools: their work runs off the main thread, and stopping a
// pool with work in flight raises the jobs' cancel flags, drops what is
// queued and joins what runs, without waiting for work that never checks.
// A pool that is never joined leaves a blocked job running at its stop; an
// idle thread ends after the pool's expiry, or at the stop when it is kept.

#include "Platform/Workers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFuture>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

TEST(Workers, ANamedPoolRunsItsWorkOffTheMainThread) {
  for (WorkerPool* pool : {&Workers::beats(), &Workers::momentSearch()}) {
    SCOPED_TRACE(pool->name().toStdString());
    QFuture<QThread*> ran = pool->run([] { return QThread::currentThread(); });
    // Not waitForFinished(): it runs a job still queued on the waiting
    // thread, as it does when an idle thread of the pool is only woken.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ran.isFinished(); }));
    EXPECT_NE(ran.result(), QThread::currentThread());
    EXPECT_NE(ran.result(), nullptr);
  }
}

int ownNiceness() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}

TEST(Workers, LoweringAThreadLowersThatThreadOnceAndNeverTheMainThread) {
  const int base = ownNiceness();
  if (base > 14) GTEST_SKIP() << "the test runs at nice " << base;
  Workers::lowerCallingThread(5);
  EXPECT_EQ(ownNiceness(), base);  // the main thread keeps its turn

  int first = -100, again = -100, further = -100;
  QThread* worker = QThread::create([&] {
    Workers::lowerCallingThread(5);
    first = ownNiceness();
    Workers::lowerCallingThread(3);  // not raised again
    again = ownNiceness();
    Workers::lowerCallingThread(7);
    further = ownNiceness();
  });
  worker->start();
  ASSERT_TRUE(worker->wait(10000));
  delete worker;
  // A thread starts at its creator's value; set, not added to, and never
  // raised.
  EXPECT_EQ(first, std::max(base, 5));
  EXPECT_EQ(again, first);
  EXPECT_EQ(further, std::max(base, 7));
  EXPECT_EQ(ownNiceness(), base);
}

TEST(Workers, StoppingWithWorkInFlightCancelsRunningJobsDropsQueuedOnesAndJoins) {
  WorkerPool pool(QStringLiteral("test.workers"), 2);
  QSemaphore running;
  std::atomic<int> finished{0};
  std::atomic<bool> queuedRan{false};
  CancelFlag first;
  CancelFlag second;
  auto held1 = pool.hold(first);
  auto held2 = pool.hold(second);
  // Two long jobs fill both threads; each ends only when its flag is raised.
  for (const CancelFlag& flag : {first, second})
    (void)pool.run([flag, &running, &finished] {
      running.release();
      while (!flag.isCancelled()) QThread::yieldCurrentThread();
      ++finished;
    });
  (void)pool.run([&queuedRan] { queuedRan = true; });
  ASSERT_TRUE(running.tryAcquire(2, 60000)) << "the pool never started its jobs";

  pool.stop();
  EXPECT_TRUE(first.isCancelled());
  EXPECT_TRUE(second.isCancelled());
  EXPECT_EQ(finished.load(), 2) << "stop() returned before its running jobs ended";
  EXPECT_FALSE(queuedRan.load()) << "a queued job ran after stop()";

  // A flag no longer held is left alone, and the pool takes work again.
  CancelFlag later;
  { auto released = pool.hold(later); }
  QFuture<int> again = pool.run([] { return 7; });
  again.waitForFinished();
  EXPECT_EQ(again.result(), 7);
  pool.stop();
  EXPECT_FALSE(later.isCancelled());
}

TEST(Workers, MappedWorkRunsOnThePoolInTheItemsOrder) {
  WorkerPool pool(QStringLiteral("test.workers.mapped"), 3);
  QList<int> items;
  for (int i = 0; i < 40; ++i) items.append(i);
  QThread* const main = QThread::currentThread();
  std::atomic<bool> onMain{false};
  QFuture<int> squares = pool.mapped(items, [main, &onMain](int i) {
    if (QThread::currentThread() == main) onMain = true;
    return i * i;
  });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return squares.isFinished(); }));
  const QList<int> got = squares.results();
  ASSERT_EQ(got.size(), items.size());
  for (int i = 0; i < items.size(); ++i) EXPECT_EQ(got[i], i * i) << i;
  EXPECT_FALSE(onMain.load());
}

TEST(Workers, ANeverJoinedPoolStopsWithoutWaitingForABlockedJobYetItsDestructorWaits) {
  QSemaphore started;
  QSemaphore release;
  std::atomic<bool> blockedEnded{false};
  std::atomic<bool> queuedRan{false};
  {
    WorkerPool pool(QStringLiteral("test.workers.neverJoined"), 1);
    pool.neverJoin();
    CancelFlag flag;
    auto held = pool.hold(flag);
    // Blocked as a read of a hung mount is: no flag reaches it. The bound
    // only keeps a pool that waits from hanging the suite.
    pool.start([&] {
      started.release();
      (void)release.tryAcquire(1, TestSupport::hangGuardMs());
      blockedEnded = true;
    });
    pool.start([&] { queuedRan = true; });
    ASSERT_TRUE(started.tryAcquire(1, TestSupport::hangGuardMs()));

    pool.stop();
    EXPECT_FALSE(blockedEnded.load()) << "stop() waited for the blocked job";
    EXPECT_TRUE(flag.isCancelled()) << "the held flags are raised all the same";
    EXPECT_TRUE(pool.stopped());
    EXPECT_EQ(pool.activeThreads(), 1);
    release.release();
  }
  EXPECT_TRUE(blockedEnded.load()) << "the destructor returned before its job ended";
  EXPECT_FALSE(queuedRan.load()) << "the queue was not dropped";
}

// Marks a thread's end: its thread-local objects are destroyed as it ends.
struct WorkersThreadMark {
  std::atomic<bool>* ended = nullptr;
  ~WorkersThreadMark() {
    if (ended) ended->store(true);
  }
};
thread_local WorkersThreadMark workersThreadMark;

TEST(Workers, AnIdleThreadEndsAfterTheExpiryOrAtTheStopWhenKept) {
  struct Case {
    const char* name;
    int expiryMs;
    bool stop;
    bool ends;
  };
  const Case cases[] = {
      {"a short expiry ends the idle thread", 20, false, true},
      {"a kept thread outlives its idle time", -1, false, false},
      {"the stop ends a kept thread", -1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> ended{false};
    WorkerPool pool(QStringLiteral("test.workers.idle"), 1);
    pool.setIdleExpiry(c.expiryMs);
    QFuture<void> ran = pool.run([&ended] { workersThreadMark.ended = &ended; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ran.isFinished(); }));
    if (c.stop) pool.stop();
    if (c.ends)
      EXPECT_TRUE(TestSupport::waitUntil([&] { return ended.load(); }));
    else
      EXPECT_TRUE(TestSupport::staysFalse([&] { return ended.load(); }, 300));
    pool.stop();  // ends the kept thread before `ended` goes
  }
}

}  // namespace
