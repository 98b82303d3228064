// The end of the process with pool work in flight, in a child of this test
// binary (QOR_END_WITH_WORK_CHILD names what the child does, and
// QOR_END_WITH_WORK_FOLDER the folder it works in):
// - "term": a writer on a named pool keeps a partial file open until its
//   flag is raised; the parent sends SIGTERM. The stop of the pools that
//   SIGTERM brings ends the writer, which removes its file, before the
//   process exits.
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

// The "term" child catches SIGTERM from static initialisation on, as main
// does first of all.
const bool kEndChildCaught = [] {
  if (qEnvironmentVariable(kEndChildMode) == u"term") TerminationSignal::catchInProcess();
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
  if (mode == u"term") {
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

TEST(EndWithWorkInFlight, SigtermEndsAWriterOnANamedPoolAndItsPartialFileGoes) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EndChild child(QStringLiteral("term"), folder.path());
  ASSERT_TRUE(child.saw("WRITING")) << child.out.toStdString();
  ASSERT_TRUE(QFile::exists(partialIn(folder.path())));
  ::kill(pid_t(child.process.processId()), SIGTERM);
  ASSERT_TRUE(child.ended()) << child.out.toStdString();
  EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.process.exitCode(), 0) << child.out.toStdString();
  EXPECT_FALSE(QFile::exists(partialIn(folder.path()))) << "the partial file outlived the process";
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
