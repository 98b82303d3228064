// The end of the process with pool work in flight, in a child of this test
// binary (QOR_END_WITH_WORK_CHILD names what the child does, and
// QOR_END_WITH_WORK_FOLDER the folder it works in):
// - "term": a writer on a named pool keeps a partial file open until its
//   flag is raised; the parent sends SIGTERM, SIGINT (Ctrl+C) or SIGHUP (the
//   terminal closed). The stop of the pools that each brings ends the
//   writer, which removes its file, before the process exits.
// - "term-nohup": the same, in a child whose launch ignores SIGHUP as nohup
//   does: a SIGHUP leaves it writing.
// - "walk": a folder walk on the walks' pool hangs in the file system (an
//   open of a FIFO nobody writes to blocks as a dead mount does); the child
//   returns and its application object goes. The walk must not hold the
//   process.

#include "Platform/Cancel.h"
#include "Platform/TerminationSignal.h"
#include "Platform/Workers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kEndChildMode = "QOR_END_WITH_WORK_CHILD";
const char* const kEndChildFolder = "QOR_END_WITH_WORK_FOLDER";

// The "term" child catches the ending signals from static initialisation on,
// as main does before the application exists.
const bool kEndChildCaught = [] {
  // As a launch from a terminal: Ctrl+C and the hang-up are not ignored
  // (a test runner in a script's background passes SIGINT on ignored), or
  // the hang-up is, as under nohup.
  const QString mode = qEnvironmentVariable(kEndChildMode);
  if (mode.startsWith(u"term")) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, mode == u"term-nohup" ? SIG_IGN : SIG_DFL);
    TerminationSignal::catchInProcess();
  }
  return true;
}();

void tellParent(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

QString partialIn(const QString& folder) {
  return folder + QStringLiteral("/.clip.part-000000.mp4");
}
QString fifoIn(const QString& folder) { return folder + QStringLiteral("/hung"); }

struct EndChild {
  QProcess process;
  QByteArray out;

  EndChild(const QString& mode, const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kEndChildMode, mode);
    env.insert(kEndChildFolder, folder);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=EndWithWorkChild.DISABLED_Run"});
  }
  bool saw(const QByteArray& line) {
    return TestSupport::waitUntil([&] {
             out += process.readAll();
             return out.contains(line) || process.state() == QProcess::NotRunning;
           }) &&
           out.contains(line);
  }
  // Whether the child ended by itself; kills it when it did not.
  bool ended() {
    const bool done = process.waitForFinished(TestSupport::hangGuardMs());
    if (!done) {
      process.kill();
      process.waitForFinished();
    }
    out += process.readAll();
    return done;
  }
};

}  // namespace

// The child's side; does nothing in a normal run.
TEST(EndWithWorkChild, DISABLED_Run) {
  const QString mode = qEnvironmentVariable(kEndChildMode);
  if (mode.isEmpty()) GTEST_SKIP();
  const QString folder = qEnvironmentVariable(kEndChildFolder);
  if (mode.startsWith(u"term")) {
    ASSERT_TRUE(kEndChildCaught);
    ASSERT_TRUE(TerminationSignal::instance().isWatching());
    static WorkerPool& writers = Workers::named(QStringLiteral("qor.test.writer"), 1);
    const QString partial = partialIn(folder);
    writers.start([partial] {
      CancelFlag stop;
      const CancelFlags::Held held = writers.hold(stop);
      QFile file(partial);
      if (!file.open(QIODevice::WriteOnly)) return;
      while (!stop.isCancelled()) {
        file.write(QByteArray(4096, 'x'));
        file.flush();
        QThread::msleep(5);
      }
      file.close();
      QFile::remove(partial);
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile(partial).size() > 0; }));
    tellParent("WRITING");
    TestSupport::pump(int(TestSupport::hangGuardMs()));
    FAIL() << "no SIGTERM arrived";
  }
  if (mode == u"walk") {
    const QString fifo = fifoIn(folder);
    WorkerPool& walks = Workers::fileWalks();
    walks.start([fifo] {
      const int fd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY);  // blocks for good
      if (fd >= 0) ::close(fd);
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return walks.activeThreads() == 1; }));
    tellParent("WALKING");
  }
}

TEST(EndWithWorkInFlight, AnEndingSignalEndsAWriterOnANamedPoolAndItsPartialFileGoes) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EndChild child(QStringLiteral("term"), folder.path());
    ASSERT_TRUE(child.saw("WRITING")) << child.out.toStdString();
    ASSERT_TRUE(QFile::exists(partialIn(folder.path())));
    ::kill(pid_t(child.process.processId()), c.signal);
    ASSERT_TRUE(child.ended()) << child.out.toStdString();
    EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit) << "killed by the signal";
    EXPECT_EQ(child.process.exitCode(), 0) << child.out.toStdString();
    EXPECT_FALSE(QFile::exists(partialIn(folder.path())))
        << "the partial file outlived the process";
    EXPECT_TRUE(child.out.contains(QByteArray(c.name) + " received; saving and exiting"))
        << child.out.toStdString();
  }
}

TEST(EndWithWorkInFlight, ASighupTheLaunchIgnoresLeavesTheProcessWorking) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EndChild child(QStringLiteral("term-nohup"), folder.path());
  ASSERT_TRUE(child.saw("WRITING")) << child.out.toStdString();
  ::kill(pid_t(child.process.processId()), SIGHUP);
  // Still writing after the hang-up: the file keeps growing.
  const qint64 before = QFile(partialIn(folder.path())).size();
  EXPECT_TRUE(TestSupport::waitUntil(
      [&] { return QFile(partialIn(folder.path())).size() > before + 4096 * 4; }));
  EXPECT_TRUE(
      TestSupport::staysFalse([&] { return child.process.state() == QProcess::NotRunning; }, 300))
      << child.out.toStdString();
  ::kill(pid_t(child.process.processId()), SIGTERM);
  ASSERT_TRUE(child.ended()) << child.out.toStdString();
  EXPECT_EQ(child.process.exitCode(), 0) << child.out.toStdString();
  EXPECT_FALSE(QFile::exists(partialIn(folder.path())));
}

TEST(EndWithWorkInFlight, AWalkHungInTheFileSystemDoesNotHoldTheEnd) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_EQ(::mkfifo(fifoIn(folder.path()).toLocal8Bit().constData(), 0600), 0);
  EndChild child(QStringLiteral("walk"), folder.path());
  ASSERT_TRUE(child.saw("WALKING")) << child.out.toStdString();
  // A bound on a hang: the child's end waits for nothing that never comes.
  const bool ended = child.ended();
  EXPECT_TRUE(ended) << "the process never ended after its application object went\n"
                     << child.out.toStdString();
  EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.process.exitCode(), 0) << child.out.toStdString();
  EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.toStdString();
}
