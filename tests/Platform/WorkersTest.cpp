// Named worker pools: their work runs off the main thread, and stopping a
// pool with work in flight raises the jobs' cancel flags, drops what is
// queued and joins what runs, without waiting for work that never checks.

#include "Platform/Workers.h"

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
    ran.waitForFinished();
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

}  // namespace
