// Child processes: arguments passed as they are, exit codes, output kept or
// cut, and a child past its time limit or cancelled from another thread
// killed and reaped.

#include "Platform/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

#include <signal.h>

namespace {

using Ending = ChildProcess::Ending;
using namespace std::chrono_literals;

ChildProcess::Result runChild(const QString& program, const QStringList& arguments,
                              ChildProcess::Options options = {}) {
  ChildProcess child(program, arguments, options);
  return child.run();
}

ChildProcess::Options keeping(qint64 limit = 16 << 20) {
  ChildProcess::Options options;
  options.keepOutput = true;
  options.outputLimit = limit;
  options.timeLimit = std::chrono::milliseconds(TestSupport::hangGuardMs());
  return options;
}

TEST(ChildProcess, EndsAsTheChildEnded) {
  struct Case {
    const char* name;
    QString program;
    QStringList arguments;
    ChildProcess::Options options;
    Ending ending;
    int exitCode;
    QByteArray output;
  };
  const Case cases[] = {
      {"arguments reach the child as they are, no shell between",
       QStringLiteral("/usr/bin/printf"),
       {QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("$HOME"),
        QStringLiteral(";rm -rf x"), QStringLiteral("'")},
       keeping(),
       Ending::exited,
       0,
       "a b|$HOME|;rm -rf x|'|"},
      {"an exit status",
       QStringLiteral("/bin/sh"),
       {QStringLiteral("-c"), QStringLiteral("printf out; exit 3")},
       keeping(),
       Ending::exited,
       3,
       "out"},
      {"output discarded unless kept",
       QStringLiteral("/bin/sh"),
       {QStringLiteral("-c"), QStringLiteral("printf out")},
       {},
       Ending::exited,
       0,
       {}},
      {"standard input is empty", QStringLiteral("/bin/cat"), {}, keeping(), Ending::exited, 0, {}},
      {"output past its limit",
       QStringLiteral("/usr/bin/head"),
       {QStringLiteral("-c"), QStringLiteral("10000000"), QStringLiteral("/dev/zero")},
       keeping(1000),
       Ending::outputTooLong,
       -1,
       {}},
      {"killed by a signal",
       QStringLiteral("/bin/sh"),
       {QStringLiteral("-c"), QStringLiteral("kill -9 $$")},
       keeping(),
       Ending::crashed,
       -1,
       {}},
      {"no such program",
       QStringLiteral("/nonexistent/qor-helper"),
       {},
       keeping(),
       Ending::failedToStart,
       -1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildProcess::Result result = runChild(c.program, c.arguments, c.options);
    EXPECT_EQ(result.ending, c.ending);
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.ending != Ending::outputTooLong) EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.succeeded(), c.ending == Ending::exited && c.exitCode == 0);
    if (c.ending == Ending::failedToStart) EXPECT_FALSE(result.error.isEmpty());
  }
}

// A shell that writes its process id to `pidFile`, then becomes `sleep`.
QStringList sleeper(const QString& pidFile) {
  return {QStringLiteral("-c"), QStringLiteral("echo $$ > '%1'; exec sleep 600").arg(pidFile)};
}

pid_t pidIn(const QString& pidFile) {
  QFile file(pidFile);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return pid_t(file.readAll().trimmed().toLongLong());
}

bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildProcess, AChildPastItsTimeLimitOrCancelledIsKilled) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled from another thread" : "past its time limit");
    const QString pidFile = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("child.pid"));
    QFile::remove(pidFile);
    ChildProcess::Options options;
    options.timeLimit = cancel ? std::chrono::milliseconds(TestSupport::hangGuardMs()) : 300ms;
    ChildProcess child(QStringLiteral("/bin/sh"), sleeper(pidFile), options);
    QFuture<ChildProcess::Result> running = QtConcurrent::run([&child] { return child.run(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pidIn(pidFile) > 0 || running.isFinished(); }));
    if (cancel) child.cancel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return running.isFinished(); }));
    EXPECT_EQ(running.result().ending, cancel ? Ending::cancelled : Ending::timedOut);
    EXPECT_TRUE(gone(pidIn(pidFile)));
  }
}

TEST(ChildProcess, CancelledBeforeItRunsNeverStarts) {
  const QString pidFile = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("never.pid"));
  QFile::remove(pidFile);
  ChildProcess child(QStringLiteral("/bin/sh"), sleeper(pidFile), {});
  child.cancel();
  EXPECT_EQ(child.run().ending, Ending::cancelled);
  EXPECT_FALSE(QFileInfo::exists(pidFile));
  // One run per object.
  ChildProcess once(QStringLiteral("/bin/true"), {}, {});
  EXPECT_TRUE(once.run().succeeded());
  EXPECT_EQ(once.run().ending, Ending::failedToStart);
}

TEST(ChildProcess, KeepsTheTailOfStandardErrorWhenAsked) {
  ChildProcess::Options options = keeping();
  options.keepErrors = true;
  options.errorsLimit = 8;
  const auto kept = runChild(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("printf out; printf 0123456789ab >&2; exit 2")},
      options);
  EXPECT_EQ(kept.ending, Ending::exited);
  EXPECT_EQ(kept.exitCode, 2);
  EXPECT_EQ(kept.output, "out");
  EXPECT_EQ(kept.errors, "456789ab");
  const auto dropped = runChild(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("printf e >&2")}, keeping());
  EXPECT_TRUE(dropped.errors.isEmpty());
}

}  // namespace
