// A render outlives the process that asked for it. The parent runs the
// stand-in and re-runs this test binary in a child mode (QOR_VIDEOGEN_CHILD
// holds the stand-in's address) that asks for one transition; the first
// child is killed while it polls, a second one finishes the same job.

#include "VideoGenFixtures.h"

#include "Platform/ChildProcess.h"
#include "Platform/HostedCall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {

using namespace VideoGenFixtures;

const char* const kChildStandIn = "QOR_VIDEOGEN_CHILD";
const char* const kChildData = "QOR_VIDEOGEN_DATA";  // the parent's data folder

QCoro::Task<HostedRoutes::Route> childRoute(QUrl standIn) {
  HostedRoutes::Route r;
  r.url = standIn.resolved(QUrl(GenerationStandIn::kVideoRoute));
  r.headers = {{"Authorization", "Bearer token-1"}, {"apikey", StandInBackend::anonKey()}};
  co_return r;
}

// Runs the child mode of this binary to its end, on a worker.
QFuture<ChildProcess::Result> startChild(std::shared_ptr<ChildProcess> child) {
  return QtConcurrent::run([child] { return child->run(); });
}

std::shared_ptr<ChildProcess> childOf(const QUrl& standIn) {
  qputenv(kChildStandIn, standIn.toString().toUtf8());
  qputenv(kChildData, qgetenv("XDG_DATA_HOME"));
  ChildProcess::Options options;
  options.keepOutput = true;
  options.timeLimit = std::chrono::milliseconds(TestSupport::hangGuardMs());
  return std::make_shared<ChildProcess>(
      QCoreApplication::applicationFilePath(),
      QStringList{"--gtest_also_run_disabled_tests", "--gtest_filter=VideoGenChild.DISABLED_Run"},
      options);
}

}  // namespace

// The child's side; does nothing in a normal run.
TEST(VideoGenChild, DISABLED_Run) {
  const QString standIn = qEnvironmentVariable(kChildStandIn);
  if (standIn.isEmpty()) GTEST_SKIP();
  qputenv("XDG_DATA_HOME", qgetenv(kChildData));  // the parent's videos folder
  HostedRoutes::install(
      {[url = QUrl(standIn)](HostedRoutes::Service) { return childRoute(url); }, {}});
  // Polls 200 times as often as the real client, against the real clock.
  VideoGen::setTiming({{}, [](std::chrono::milliseconds ms, CancelFlag cancel) {
                         return HostedCall::pause(ms / 200, cancel);
                       }});
  Running<Result<VideoGen::GeneratedVideo>> call(VideoGen::generateTransition(bridge()));
  ASSERT_TRUE(call.wait(TestSupport::hangGuardMs()));
  ASSERT_TRUE(call.out.value) << videoError(call.out).toStdString();
  std::printf("DONE %s\n", call.out.value->path.toUtf8().constData());
  std::fflush(stdout);
}

TEST(VideoGenResume, AJobOutlivesAKilledProcess) {
  if (GenerationStandIn::mp4(1).isEmpty()) GTEST_SKIP() << "ffmpeg is missing";
  VideoStudio s;
  s.jobs->pollsToFinish = 1'000'000;
  const QString result = VideoGen::resultPath(bridge());
  const QString pending = VideoGen::pendingPath(result);

  const std::shared_ptr<ChildProcess> first = childOf(s.backend.url());
  QFuture<ChildProcess::Result> running = startChild(first);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return s.polledIds().size() >= 2; }));
  first->cancel();  // SIGKILL, mid-poll
  ASSERT_TRUE(TestSupport::waitUntil([&] { return running.isFinished(); }));
  EXPECT_EQ(running.result().ending, ChildProcess::Ending::cancelled);
  EXPECT_EQ(readAll(pending), "job-1");
  EXPECT_FALSE(QFileInfo::exists(result));

  s.jobs->pollsToFinish = 0;  // the next poll finds it done
  const std::shared_ptr<ChildProcess> second = childOf(s.backend.url());
  QFuture<ChildProcess::Result> finishing = startChild(second);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return finishing.isFinished(); }));
  const ChildProcess::Result ended = finishing.result();
  EXPECT_TRUE(ended.succeeded()) << ended.output.toStdString();
  EXPECT_TRUE(ended.output.contains("DONE " + result.toUtf8())) << ended.output.toStdString();
  EXPECT_EQ(s.jobs->submits, 1);
  for (const QString& id : s.polledIds()) EXPECT_EQ(id, "job-1");
  EXPECT_TRUE(QFileInfo(result).isFile());
  EXPECT_FALSE(QFileInfo::exists(pending));
  qunsetenv(kChildStandIn);
  qunsetenv(kChildData);
}
