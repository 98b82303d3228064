// Identical calls share one job: one run for every caller of a key while it
// runs, a copy of the value or the error for each, a joined caller's cancel
// ending only its own wait, and the owner's cancel handing the work to the
// callers that joined.

#include "Platform/QorError.h"
#include "Platform/SharedJobs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace sharedjobstest {

// One caller's outcome.
struct Outcome {
  bool done = false;
  std::optional<int> value;
  bool joined = false;
  bool cancelled = false;
  QString error;
};

QCoro::Task<> call(SharedJobs<int>& jobs, QString key, std::function<QCoro::Task<int>()> work,
                   CancelFlag cancel, Outcome& out) {
  try {
    const SharedJobs<int>::Outcome got = co_await jobs.join(key, std::move(work), cancel);
    out.value = got.value;
    out.joined = got.joined;
  } catch (const CancelledError&) {
    out.cancelled = true;
  } catch (const QorError& e) {
    out.error = e.reason;
  }
  out.done = true;
}

struct SharedJobsFixture : ::testing::Test {
  SharedJobs<int> jobs;
  SharedJob gate;  // the work waits for it to open
  int runs = 0;
  std::vector<QCoro::Task<>> calls;

  // Counts a run, waits for the gate, then ends with `value` unless the
  // owner's `cancel` was raised meanwhile.
  std::function<QCoro::Task<int>()> work(int value, CancelFlag cancel = {}) {
    return [this, value, cancel]() -> QCoro::Task<int> {
      ++runs;
      co_await gate.wait({});
      cancel.throwIfCancelled();
      if (value < 0) throw QorError::hostedFailed(QStringLiteral("The service failed."));
      co_return value;
    };
  }
  void start(const QString& key, std::function<QCoro::Task<int>()> w, Outcome& out,
             CancelFlag cancel = {}) {
    calls.push_back(call(jobs, key, std::move(w), cancel, out));
  }
};

TEST_F(SharedJobsFixture, IdenticalCallsShareOneRunAndALaterCallRunsAgain) {
  Outcome first, second, other;
  start(QStringLiteral("a"), work(7), first);
  start(QStringLiteral("a"), work(8), second);
  start(QStringLiteral("b"), work(9), other);
  EXPECT_EQ(runs, 2);  // "a" once, "b" once
  EXPECT_TRUE(jobs.isRunning(QStringLiteral("a")));
  gate.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return first.done && second.done && other.done; }));
  EXPECT_EQ(first.value, 7);
  EXPECT_FALSE(first.joined);
  EXPECT_EQ(second.value, 7);  // the shared run's value, not its own work's
  EXPECT_TRUE(second.joined);
  EXPECT_EQ(other.value, 9);
  EXPECT_FALSE(jobs.isRunning(QStringLiteral("a")));

  Outcome later;
  start(QStringLiteral("a"), work(10), later);  // the gate is open: ends at once
  ASSERT_TRUE(TestSupport::waitUntil([&] { return later.done; }));
  EXPECT_EQ(later.value, 10);
  EXPECT_EQ(runs, 3);
}

TEST_F(SharedJobsFixture, EveryCallerGetsTheSharedError) {
  Outcome first, second;
  start(QStringLiteral("a"), work(-1), first);
  start(QStringLiteral("a"), work(5), second);
  gate.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return first.done && second.done; }));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(first.error, QStringLiteral("The service failed."));
  EXPECT_EQ(second.error, QStringLiteral("The service failed."));
}

TEST_F(SharedJobsFixture, AJoinedCallersCancelEndsOnlyItsOwnWait) {
  Outcome owner, joined;
  CancelFlag stop;
  start(QStringLiteral("a"), work(7), owner);
  start(QStringLiteral("a"), work(8), joined, stop);
  stop.cancel();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return joined.done; }));
  EXPECT_TRUE(joined.cancelled);
  EXPECT_FALSE(owner.done);  // the work runs on for its owner
  gate.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return owner.done; }));
  EXPECT_EQ(owner.value, 7);
  EXPECT_EQ(runs, 1);
}

TEST_F(SharedJobsFixture, TheOwnersCancelHandsTheWorkToTheJoinedCaller) {
  Outcome owner, joined;
  CancelFlag stop;
  start(QStringLiteral("a"), work(7, stop), owner, stop);
  start(QStringLiteral("a"), work(8), joined);
  stop.cancel();
  gate.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return owner.done && joined.done; }));
  EXPECT_TRUE(owner.cancelled);
  EXPECT_EQ(joined.value, 8);  // ran its own work, as the new owner
  EXPECT_FALSE(joined.joined);
  EXPECT_EQ(runs, 2);
}

}  // namespace sharedjobstest
