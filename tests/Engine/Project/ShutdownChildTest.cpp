// Saves under process death. The parent tests re-run this test binary in a
// child mode (QOR_PERSISTENCE_CHILD) that runs only PersistenceChild, then
// stop the child with SIGTERM or SIGKILL and read what it left on disk.

#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Platform/NotificationHub.h"
#include "Platform/TerminationSignal.h"
#include "Platform/UserDefaults.h"

#include "ProjectFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace ProjectFixtures;

namespace {

const char* const kChildMode = "QOR_PERSISTENCE_CHILD";  // "term" or "kill"
const char* const kChildFolder = "QOR_PERSISTENCE_FOLDER";
const char* const kChildSeed = "QOR_PERSISTENCE_SEED";

// The child catches SIGTERM from static initialisation on, before the test
// main makes its QApplication.
const bool kCaughtEarly = [] {
  if (qEnvironmentVariableIsSet(kChildMode)) TerminationSignal::catchInProcess();
  return true;
}();

void say(const QByteArray& line) {
  std::fputs((line + '\n').constData(), stdout);
  std::fflush(stdout);
}

// Document number n: its name says n; its size rises and falls, so some
// saves shrink the file below three quarters and always back up.
ProjectState revision(int n) {
  ProjectState s;
  s.name = QStringLiteral("rev %1").arg(n);
  const int clips = 1 + (n * 7) % 60;
  for (int i = 0; i < clips; ++i) s.clips.append(videoClip(i, 1));
  return s;
}

int revisionIn(const QString& path) {
  const QString name = ProjectFile::load(path).state.name;  // throws when unreadable
  bool ok = false;
  const int n = name.mid(4).toInt(&ok);
  return ok && name.startsWith(QStringLiteral("rev ")) ? n : -1;
}

struct Child {
  QProcess process;
  QList<int> saved;  // revisions the child reported as saved, in order

  Child(const QString& mode, const QString& folder, quint32 seed) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildMode, mode);
    env.insert(kChildFolder, folder);
    env.insert(kChildSeed, QString::number(seed));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=PersistenceChild.DISABLED_Run"});
  }
  // Reads the child's lines until `done` holds or `ms` pass.
  bool readUntil(const std::function<bool(const QByteArray&)>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      while (process.canReadLine()) {
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith("SAVED ")) saved.append(line.mid(6).toInt());
        if (done(line)) return true;
      }
      if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) return false;
    }
    return false;
  }
};

QString projectIn(const QString& folder) { return folder + QStringLiteral("/Work.qor"); }

}  // namespace

// The child's side; does nothing in a normal run.
TEST(PersistenceChild, DISABLED_Run) {
  const QString mode = qEnvironmentVariable(kChildMode);
  if (mode.isEmpty()) GTEST_SKIP();
  ASSERT_TRUE(kCaughtEarly);
  const QString folder = qEnvironmentVariable(kChildFolder);
  QRandomGenerator random(qEnvironmentVariable(kChildSeed).toUInt());

  UserDefaults defaults(folder + QStringLiteral("/defaults.conf"));
  RecentProjects recents(defaults);
  NotificationHub hub;
  ProjectStore store;
  ProjectPersistence::Options options;
  options.defaults = &defaults;
  options.recents = &recents;
  options.hub = &hub;
  options.dataRoot = folder + QStringLiteral("/data");
  options.debounceMs = mode == u"term" ? 60'000 : 20;  // term: the edit stays unsaved
  ProjectPersistence persistence(store, options);
  persistence.restoreOnLaunch();

  if (mode == u"term") {
    store.mutate([](ProjectState& s) { s.name = QStringLiteral("unsaved edit"); });
    say("READY");
    TestSupport::pump(30'000);
    FAIL() << "no SIGTERM arrived";
  }

  // kill: save revisions until killed, by every road a save can take.
  say("READY");
  for (int n = revisionIn(projectIn(folder)) + 1;; ++n) {
    store.mutate([n](ProjectState& s) { s = revision(n); });
    switch (random.bounded(3)) {
      case 0:
        persistence.save();
        break;
      case 1:
        persistence.autosave(true);
        break;
      default:
        // Up to 200 ms for an autosave to begin, then until it ends.
        TestSupport::staysFalse([&] { return persistence.isAutosaving(); }, 200);
        TestSupport::waitUntil([&] { return !persistence.isAutosaving(); }, 5000);
        break;
    }
    // Every road above wrote the bound file; the autosave copy follows it.
    say("SAVED " + QByteArray::number(n));
  }
}

struct ShutdownTest : ::testing::Test {
  QTemporaryDir root;
  QString folder = root.path();

  void SetUp() override {
    ProjectFile::save(revision(0), projectIn(folder));
    UserDefaults defaults(folder + QStringLiteral("/defaults.conf"));
    defaults.setString(ProjectPersistence::kLastProjectPathKey, projectIn(folder));
    defaults.sync();
  }
};

TEST_F(ShutdownTest, SigtermSavesUnsavedChangesAndExitsZero) {
  Child child(QStringLiteral("term"), folder, 1);
  ASSERT_TRUE(child.readUntil([](const QByteArray& l) { return l == "READY"; }, 20'000))
      << child.process.readAllStandardError().toStdString();
  ::kill(pid_t(child.process.processId()), SIGTERM);
  ASSERT_TRUE(child.process.waitForFinished(TestSupport::hangGuardMs()));
  EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.process.exitCode(), 0);
  EXPECT_EQ(ProjectFile::load(projectIn(folder)).state.name, QStringLiteral("unsaved edit"));
  EXPECT_EQ(ProjectFile::load(folder + QStringLiteral("/data/autosave.qor")).state.name,
            QStringLiteral("unsaved edit"));
}

TEST_F(ShutdownTest, SigkillDuringSavesLeavesTheOldOrTheNewDocument) {
  QRandomGenerator killer(20261217);
  int lastSaved = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    Child child(QStringLiteral("kill"), folder, quint32(run + 1));
    ASSERT_TRUE(child.readUntil([](const QByteArray& l) { return l == "READY"; }, 20'000));
    const int runFor = int(killer.bounded(20, 250));
    child.readUntil([](const QByteArray&) { return false; }, runFor);
    child.process.kill();
    ASSERT_TRUE(child.process.waitForFinished(TestSupport::hangGuardMs()));
    child.readUntil([](const QByteArray&) { return false; }, 1);
    if (!child.saved.isEmpty()) lastSaved = child.saved.last();

    // The project file and the autosave copy: the last reported revision, or
    // the one being saved when the kill came.
    const int inFile = revisionIn(projectIn(folder));
    EXPECT_TRUE(inFile == lastSaved || inFile == lastSaved + 1) << inFile << " vs " << lastSaved;
    const QString copy = folder + QStringLiteral("/data/autosave.qor");
    if (QFileInfo::exists(copy)) {  // whole, though a plain save() may leave it behind
      const int inCopy = revisionIn(copy);
      EXPECT_GE(inCopy, 0);
      EXPECT_LE(inCopy, lastSaved + 1);
    }
    // Every backup left behind is a whole project file.
    for (const QString& base : {folder, folder + QStringLiteral("/data")}) {
      QDirIterator backups(base + QStringLiteral("/.qor-versions"), {"*.qor"}, QDir::Files,
                           QDirIterator::Subdirectories);
      while (backups.hasNext()) {
        const QString backup = backups.next();
        EXPECT_NO_THROW(revisionIn(backup)) << backup.toStdString();
      }
    }
    lastSaved = inFile;
  }

  // The next launch reopens the newest saved document.
  UserDefaults defaults(folder + QStringLiteral("/defaults.conf"));
  RecentProjects recents(defaults);
  NotificationHub hub;
  ProjectStore store;
  ProjectPersistence::Options options;
  options.defaults = &defaults;
  options.recents = &recents;
  options.hub = &hub;
  options.dataRoot = folder + QStringLiteral("/data");
  options.saveOnQuit = options.saveOnTermination = false;
  ProjectPersistence next(store, options);
  next.restoreOnLaunch();
  EXPECT_EQ(store.state().name, QStringLiteral("rev %1").arg(lastSaved));
}
