// A process killed half-way through a write leaves no file for ever: the
// parent re-runs this binary in a child mode (QOR_LEFTOVERS_CHILD) that is
// killed while a video download's ".part" file and the disk guard's probe
// exist, then starts it again, as the next start of the application does,
// and reads what is left.

#include "Engine/Generation/VideoGen.h"
#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/FileWrites.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <cstdio>

namespace {

const char* const kChildMode = "QOR_LEFTOVERS_CHILD";  // "kill" or "start"
const char* const kChildData = "QOR_LEFTOVERS_DATA";   // the parent's XDG_DATA_HOME
const char* const kChildRuntime = "QOR_LEFTOVERS_RUNTIME";
const char* const kChildFolder = "QOR_LEFTOVERS_FOLDER";  // the folder the guard checks

VideoGen::SceneRequest scene() {
  VideoGen::SceneRequest r;
  r.mode = QStringLiteral("text");
  r.prompt = QStringLiteral("a lighthouse at dusk");
  r.durationSec = 5;
  return r;
}

DiskGuard::Probe unknownFreeSpace() {
  DiskGuard::Probe probe;
  probe.available = [](const QString&) { return std::optional<qint64>{}; };
  return probe;
}

std::shared_ptr<ChildProcess> child(const QString& mode, const QString& folder) {
  qputenv(kChildMode, mode.toUtf8());
  qputenv(kChildData, qgetenv("XDG_DATA_HOME"));
  qputenv(kChildRuntime, qgetenv("XDG_RUNTIME_DIR"));
  qputenv(kChildFolder, folder.toUtf8());
  ChildProcess::Options options;
  options.keepOutput = true;
  options.timeLimit = std::chrono::milliseconds(TestSupport::hangGuardMs());
  return std::make_shared<ChildProcess>(
      QCoreApplication::applicationFilePath(),
      QStringList{"--gtest_also_run_disabled_tests",
                  "--gtest_filter=KilledWritersChild.DISABLED_Run"},
      options);
}

QStringList probesIn(const QString& folder) {
  return QDir(folder).entryList({QLatin1String(DiskGuard::kProbeFileName) + u'*'},
                                QDir::Files | QDir::Hidden);
}

}  // namespace

// The child's side; does nothing in a normal run.
TEST(KilledWritersChild, DISABLED_Run) {
  const QString mode = qEnvironmentVariable(kChildMode);
  if (mode.isEmpty()) GTEST_SKIP();
  qputenv("XDG_DATA_HOME", qgetenv(kChildData));
  qputenv("XDG_RUNTIME_DIR", qgetenv(kChildRuntime));
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (mode == u"start") {
    // The first uses of the two stores after a start; the guard checks
    // another folder (the killed one's may never be checked again).
    (void)VideoGen::videosDirectory();
    DiskGuard::ensureWritable(folder + QStringLiteral("-other"), 0, unknownFreeSpace());
    std::printf("STARTED\n");
    std::fflush(stdout);
    return;
  }
  // A download cut short: its body under the result's ".part" name, as the
  // download writes it before it is checked and renamed.
  const QString part = VideoGen::resultPath(scene()) + QStringLiteral(".part");
  ASSERT_TRUE(AtomicFile::write(part, QByteArray(20000, 'v')).ok());
  // The guard killed between its probe write and the removal.
  DiskGuard::Probe probe = unknownFreeSpace();
  probe.write = [](const QString& path, const QByteArray& bytes) {
    const auto error = FileWrites::replaceAtomically(path, bytes);
    std::printf("PROBED %s\n", path.toUtf8().constData());
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
    return error;
  };
  DiskGuard::ensureWritable(folder, 0, probe);
}

TEST(KilledWriters, AKillLeavesNoPartOrProbeAfterTheNextStart) {
  const QString folder = TestSupport::sandboxRoot() + QStringLiteral("/killed-writers/project");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString videos = VideoGen::videosDirectory();
  const QString part = VideoGen::resultPath(scene()) + QStringLiteral(".part");
  const QString own = AppPaths::privateTemporaryFolder();
  ASSERT_FALSE(own.isEmpty());
  QFile::remove(part);

  const std::shared_ptr<ChildProcess> killed = child(QStringLiteral("kill"), folder);
  QFuture<ChildProcess::Result> running = QtConcurrent::run([killed] { return killed->run(); });
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return QFileInfo::exists(part) && !(probesIn(own) + probesIn(folder)).isEmpty(); }));
  killed->cancel();  // SIGKILL, between the probe's write and its removal
  ASSERT_TRUE(TestSupport::waitUntil([&] { return running.isFinished(); }));
  EXPECT_EQ(running.result().ending, ChildProcess::Ending::cancelled);
  ASSERT_TRUE(QFileInfo::exists(part));  // what the kill left

  const std::shared_ptr<ChildProcess> next = child(QStringLiteral("start"), folder);
  QFuture<ChildProcess::Result> starting = QtConcurrent::run([next] { return next->run(); });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return starting.isFinished(); }));
  const ChildProcess::Result started = starting.result();
  EXPECT_TRUE(started.succeeded()) << started.output.toStdString();
  EXPECT_TRUE(started.output.contains("STARTED")) << started.output.toStdString();

  EXPECT_TRUE(QDir(videos).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(probesIn(own).isEmpty()) << probesIn(own).join(", ").toStdString();
  EXPECT_TRUE(probesIn(folder).isEmpty()) << probesIn(folder).join(", ").toStdString();
  for (const char* name : {kChildMode, kChildData, kChildRuntime, kChildFolder}) qunsetenv(name);
}
