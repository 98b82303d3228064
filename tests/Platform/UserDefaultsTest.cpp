#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"
#include "Platform/FileSystem.h"
#include "Platform/NotificationHub.h"
#include "Platform/TerminationSignal.h"

#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <csignal>
#include <cstdio>

#include <limits>

namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath(QStringLiteral("defaults.conf")); }
  QTemporaryDir dir_;
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAFreshStoreOverTheSameFile) {
  const QString project = QStringLiteral("/home/ana/Videos/Trip, day 2 (final)/@edit ä.qor");
  const QStringList recents{project, QStringLiteral("/tmp/a.qor"), QStringLiteral("with,comma")};
  const QByteArray session("\x00\x01{\"token\":\"x\"}\xff", 17);
  const qint64 big = std::numeric_limits<qint64>::max() - 1;  // not exact as a double
  {
    UserDefaults d(path());
    d.setString(QStringLiteral("qor.lastProjectPath"), project);
    d.setStringList(QStringLiteral("qor.recentProjects"), recents);
    d.setBool(QStringLiteral("qor.analyticsOptOut"), true);
    d.setBool(QStringLiteral("qor.cleanExit"), false);
    d.setInteger(QStringLiteral("qor.pendingRunSteps"), big);
    d.setDouble(QStringLiteral("qor.pendingRunStartedAt"), 1734400000.123456);
    d.setData(QStringLiteral("qor.account.session"), session);
    d.setStringList(QStringLiteral("vavoz.drives"), {QStringLiteral("only one")});
    d.setStringList(QStringLiteral("qor.library.open"), {});
    d.sync();
  }
  UserDefaults fresh(path());
  EXPECT_EQ(fresh.string(QStringLiteral("qor.lastProjectPath")), project);
  EXPECT_EQ(fresh.optionalString(QStringLiteral("qor.lastProjectPath")), project);
  EXPECT_EQ(fresh.stringList(QStringLiteral("qor.recentProjects")), recents);
  EXPECT_TRUE(fresh.boolValue(QStringLiteral("qor.analyticsOptOut")));
  EXPECT_TRUE(fresh.contains(QStringLiteral("qor.cleanExit")));
  EXPECT_FALSE(fresh.boolValue(QStringLiteral("qor.cleanExit"), true));
  EXPECT_EQ(fresh.integer(QStringLiteral("qor.pendingRunSteps")), big);
  EXPECT_EQ(fresh.doubleValue(QStringLiteral("qor.pendingRunStartedAt")), 1734400000.123456);
  EXPECT_EQ(fresh.data(QStringLiteral("qor.account.session")), session);
  EXPECT_EQ(fresh.stringList(QStringLiteral("vavoz.drives")),
            QStringList{QStringLiteral("only one")});
  EXPECT_EQ(fresh.stringList(QStringLiteral("qor.library.open")), QStringList{});
}

TEST_F(UserDefaultsTest, KeysAreStoredExactlyAsNamed) {
  {
    UserDefaults d(path());
    d.setBool(QStringLiteral("qor.mcp.enabled"), true);
    d.setString(QStringLiteral("qor.shortcutPreset"), QStringLiteral("resolve"));
    d.sync();
  }
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("qor.mcp.enabled=true")) << text.constData();
  EXPECT_TRUE(text.contains("qor.shortcutPreset=resolve")) << text.constData();
  // Lookups are case-sensitive: a near miss is another key.
  EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("qor.shortcutpreset")));
}

TEST_F(UserDefaultsTest, MissingOrWrongTypedValuesGiveTheFallback) {
  {
    UserDefaults d(path());
    d.setString(QStringLiteral("qor.analyticsOptOut"), QStringLiteral("perhaps"));
    d.setString(QStringLiteral("qor.exportRes"), QStringLiteral("1080p"));
    d.setString(QStringLiteral("qor.pendingRunStartedAt"), QStringLiteral("yesterday"));
    d.sync();
  }
  UserDefaults d(path());
  EXPECT_TRUE(d.boolValue(QStringLiteral("qor.analyticsOptOut"), true));
  EXPECT_FALSE(d.boolValue(QStringLiteral("qor.analyticsOptOut"), false));
  EXPECT_EQ(d.integer(QStringLiteral("qor.exportRes"), 720), 720);
  EXPECT_EQ(d.doubleValue(QStringLiteral("qor.pendingRunStartedAt"), -1), -1);

  EXPECT_FALSE(d.contains(QStringLiteral("qor.onboarded")));
  EXPECT_TRUE(d.boolValue(QStringLiteral("qor.onboarded"), true));
  EXPECT_EQ(d.string(QStringLiteral("qor.exportDir"), QStringLiteral("~")), QStringLiteral("~"));
  EXPECT_EQ(d.optionalString(QStringLiteral("qor.exportDir")), std::nullopt);
  EXPECT_TRUE(d.stringList(QStringLiteral("qor.recentProjects")).isEmpty());
}

TEST_F(UserDefaultsTest, RemoveForgetsTheKey) {
  UserDefaults d(path());
  d.setString(QStringLiteral("qor.mcp.token"), QStringLiteral("t0k"));
  d.remove(QStringLiteral("qor.mcp.token"));
  d.sync();
  EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("qor.mcp.token")));
}

TEST(UserDefaultsStandard, LivesInTheConfigFolder) {
  EXPECT_EQ(UserDefaults::standard().filePath(),
            TestSupport::sandboxRoot() + QStringLiteral("/config/qor-video/defaults.conf"));
}

}  // namespace

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The file holds the MCP token: readable by the user only under the usual
// umask, after every write, and narrowed when an older run left it open.
TEST_F(UserDefaultsTest, TheFileIsTheUsersOnly) {
  const mode_t umaskBefore = ::umask(022);
  {
    UserDefaults d(path());
    d.setString(QStringLiteral("qor.mcp.token"), QStringLiteral("secret"));
    d.sync();
    EXPECT_EQ(modeOf(path()), 0600u);
    d.setString(QStringLiteral("qor.other"), QStringLiteral("x"));
    d.sync();  // QSettings replaces the file: the new one is 0600 too
    EXPECT_EQ(modeOf(path()), 0600u);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
  UserDefaults reopened(path());
  EXPECT_EQ(modeOf(path()), 0600u);
  EXPECT_EQ(reopened.string(QStringLiteral("qor.mcp.token")), QStringLiteral("secret"));
  // A file removed behind the store's back comes back 0600 as well.
  QFile::remove(path());
  reopened.setString(QStringLiteral("qor.third"), QStringLiteral("y"));
  reopened.sync();
  EXPECT_EQ(modeOf(path()), 0600u);
  ::umask(umaskBefore);
}

}  // namespace

namespace {

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The file keeps QSettings' INI format both ways: a file written by plain
// QSettings (as every earlier build wrote it) reads the same, and what the
// store writes reads the same through plain QSettings.
TEST_F(UserDefaultsTest, TheFileKeepsItsFormatBothWays) {
  const QStringList recents{QStringLiteral("/a, b.qor"), QStringLiteral("/c.qor")};
  const QByteArray session("\x00\x7f\xff", 3);
  {
    QSettings old(path(), QSettings::IniFormat);
    old.setValue(QStringLiteral("qor.recentProjects"), recents);
    old.setValue(QStringLiteral("qor.account.session"), session);
    old.setValue(QStringLiteral("qor.mcp.enabled"), true);
  }
  {
    UserDefaults d(path());
    EXPECT_EQ(d.stringList(QStringLiteral("qor.recentProjects")), recents);
    EXPECT_EQ(d.data(QStringLiteral("qor.account.session")), session);
    EXPECT_TRUE(d.boolValue(QStringLiteral("qor.mcp.enabled")));
    d.setDouble(QStringLiteral("qor.pendingRunStartedAt"), 12.5);
    ASSERT_TRUE(d.sync());
  }
  EXPECT_TRUE(fileBytes(path()).startsWith("[General]\n")) << fileBytes(path()).constData();
  QSettings plain(path(), QSettings::IniFormat);
  EXPECT_EQ(plain.value(QStringLiteral("qor.recentProjects")).toStringList(), recents);
  EXPECT_EQ(plain.value(QStringLiteral("qor.account.session")).toByteArray(), session);
  EXPECT_EQ(plain.value(QStringLiteral("qor.pendingRunStartedAt")).toDouble(), 12.5);
}

// A change reaches the file once the event loop runs, without a sync call.
TEST_F(UserDefaultsTest, AChangeReachesTheFileWhenTheEventLoopRuns) {
  UserDefaults d(path());
  d.setString(QStringLiteral("qor.exportFolder"), QStringLiteral("/home/ana/Exports"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return fileBytes(path()).contains("Exports"); }));
}

// A file that is there but cannot be read is never written over: the store
// starts empty, keeps this run's changes in memory, and says why, once.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  const QString victim = dir_.filePath(QStringLiteral("victim.conf"));
  const QByteArray kept("[General]\nqor.mcp.token=t0k\nqor.onboarded=true\n");
  struct Case {
    const char* name;
    std::function<void(const QString&)> plant;
    QString why;
  };
  const Case cases[] = {
      {"over the size limit",
       [&](const QString& file) {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(kept);
         f.write(QByteArray(16 * 1024 * 1024, '#'));
       },
       QStringLiteral("could not be read (it is larger than 16 MB)")},
      {"a folder", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); },
       QStringLiteral("could not be read (it is not a file)")},
      {"a link at its name",
       [&](const QString& file) {
         QFile f(victim);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(kept);
         f.close();
         ASSERT_TRUE(QFile::link(victim, file));
       },
       QStringLiteral("a link stands at the name of \"defaults.conf\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.conf"));
    c.plant(file);
    const QByteArray before = QFileInfo(file).isDir() ? QByteArray() : fileBytes(file);
    const QByteArray victimBefore = fileBytes(victim);
    QStringList posted;
    const ObserverToken token = NotificationHub::shared().addObserver(
        UserDefaults::kSaveFailed, [&](const QVariant& payload) { posted << payload.toString(); });
    {
      UserDefaults d(file);
      EXPECT_FALSE(d.contains(QStringLiteral("qor.mcp.token")));
      ASSERT_TRUE(d.lastWriteError());  // said before any write
      EXPECT_TRUE(
          d.lastWriteError()->startsWith(QStringLiteral("Your settings could not be saved: ")));
      EXPECT_TRUE(d.lastWriteError()->contains(c.why)) << d.lastWriteError()->toStdString();
      d.setString(QStringLiteral("qor.recentProjects"), QStringLiteral("/new.qor"));
      EXPECT_FALSE(d.sync());
      EXPECT_FALSE(d.sync());
      EXPECT_EQ(d.string(QStringLiteral("qor.recentProjects")), QStringLiteral("/new.qor"));
      TestSupport::pump(50);
      EXPECT_EQ(posted, QStringList{*d.lastWriteError()});
    }  // its last write is refused too
    NotificationHub::shared().removeObserver(token);
    if (!QFileInfo(file).isDir()) EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(fileBytes(victim), victimBefore);
  }
}

// On a full disk the old file stays whole and each failed write is said in
// the project's words; once there is room again the next write goes
// through and says so.
TEST_F(UserDefaultsTest, AFailedWriteOnAFullDiskIsSaidOnceAndKeepsTheOldFile) {
  QStringList posted;
  const ObserverToken token = NotificationHub::shared().addObserver(
      UserDefaults::kSaveFailed, [&](const QVariant& payload) { posted << payload.toString(); });
  const QString folder = dir_.filePath(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + QStringLiteral("/defaults.conf");
  std::unique_ptr<UserDefaults> d;
  QByteArray before;
  std::optional<QString> error;
  bool firstSync = true, secondSync = true, roomAgain = false;
  std::optional<QString> errorAfter;
  QByteArray after;
  int saved = 0;
  const ObserverToken savedToken = NotificationHub::shared().addObserver(
      UserDefaults::kSaved, [&](const QVariant&) { ++saved; });
  const QString skipped = FullDisk::run(
      folder,
      [&] {
        d = std::make_unique<UserDefaults>(file);
        d->setString(QStringLiteral("qor.shortcutPreset"), QStringLiteral("default"));
        ASSERT_TRUE(d->sync());
        before = fileBytes(file);
      },
      [&] {
        d->setString(QStringLiteral("qor.lastProjectPath"), QString(4000, u'x'));
        firstSync = d->sync();
        secondSync = d->sync();
        error = d->lastWriteError();
        EXPECT_EQ(fileBytes(file), before);
        ASSERT_TRUE(QFile::remove(folder + u'/' + FullDisk::kFiller));
        roomAgain = d->sync();
        errorAfter = d->lastWriteError();
        after = fileBytes(file);
        d.reset();
      });
  if (!skipped.isEmpty()) {
    NotificationHub::shared().removeObserver(token);
    NotificationHub::shared().removeObserver(savedToken);
    GTEST_SKIP() << skipped.toStdString();
  }
  EXPECT_FALSE(firstSync);
  EXPECT_FALSE(secondSync);
  ASSERT_TRUE(error);
  // Names what was not kept, and a size one can free by hand.
  EXPECT_TRUE(error->startsWith(
      QStringLiteral("Your settings could not be saved: your disk is full. qor needs about 1 MB ")))
      << error->toStdString();
  EXPECT_TRUE(error->endsWith(QStringLiteral(". Free up some space and try again.")));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return posted.size() == 2 && saved == 1; }));
  TestSupport::pump(50);
  EXPECT_EQ(posted, QStringList({*error, *error}));
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(roomAgain);
  EXPECT_EQ(errorAfter, std::nullopt);
  EXPECT_TRUE(after.contains("qor.lastProjectPath=xxxx")) << after.constData();
  NotificationHub::shared().removeObserver(token);
  NotificationHub::shared().removeObserver(savedToken);
}

}  // namespace

namespace {

// ---- Two processes on one file ---------------------------------------------

constexpr const char* kChildFile = "QOR_DEFAULTS_CHILD_FILE";
constexpr const char* kChildPrefix = "QOR_DEFAULTS_CHILD_PREFIX";

// The child's part: writes its own keys into the shared file, each with a
// write of its own.
TEST(UserDefaultsChild, WritesItsOwnKeys) {
  if (!qEnvironmentVariableIsSet(kChildFile)) GTEST_SKIP() << "run by UserDefaultsTwoProcesses";
  UserDefaults d(qEnvironmentVariable(kChildFile));
  const QString prefix = qEnvironmentVariable(kChildPrefix);
  for (int i = 0; i < 25; ++i) {
    d.setString(prefix + QString::number(i), QStringLiteral("v%1").arg(i));
    ASSERT_TRUE(d.sync()) << d.lastWriteError()->toStdString();
  }
}

std::unique_ptr<QProcess> startWriter(const QString& file, const QString& prefix) {
  auto child = std::make_unique<QProcess>();
  child->setProgram(QCoreApplication::applicationFilePath());
  child->setArguments({QStringLiteral("--gtest_filter=UserDefaultsChild.WritesItsOwnKeys")});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kChildFile), file);
  env.insert(QLatin1String(kChildPrefix), prefix);
  child->setProcessEnvironment(env);
  child->setProcessChannelMode(QProcess::MergedChannels);
  child->start();
  return child;
}

void expectPassed(QProcess& child) {
  ASSERT_TRUE(child.waitForFinished(TestSupport::hangGuardMs(60000)));
  const QString out = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// A process that read the file before another wrote it keeps the other's
// keys when it writes its own, and then reads them; two processes writing
// at once lose none of each other's keys.
TEST(UserDefaultsTwoProcesses, EachWritesOnlyItsOwnChanges) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("defaults.conf"));
  {
    QSettings old(file, QSettings::IniFormat);
    old.setValue(QStringLiteral("qor.mcp.token"), QStringLiteral("t0k"));
    old.setValue(QStringLiteral("qor.shortcutPreset"), QStringLiteral("default"));
  }
  UserDefaults mine(file);  // read before the child's writes
  auto child = startWriter(file, QStringLiteral("child.a"));
  expectPassed(*child);
  mine.setString(QStringLiteral("qor.shortcutPreset"), QStringLiteral("resolve"));
  ASSERT_TRUE(mine.sync());
  UserDefaults fresh(file);
  EXPECT_EQ(fresh.string(QStringLiteral("child.a0")), QStringLiteral("v0"));
  EXPECT_EQ(fresh.string(QStringLiteral("child.a24")), QStringLiteral("v24"));
  EXPECT_EQ(fresh.string(QStringLiteral("qor.shortcutPreset")), QStringLiteral("resolve"));
  EXPECT_EQ(fresh.string(QStringLiteral("qor.mcp.token")), QStringLiteral("t0k"));
  EXPECT_EQ(mine.string(QStringLiteral("child.a24")), QStringLiteral("v24"));

  // A removal is a change of its own: only that key goes.
  mine.remove(QStringLiteral("qor.mcp.token"));
  ASSERT_TRUE(mine.sync());
  EXPECT_FALSE(UserDefaults(file).contains(QStringLiteral("qor.mcp.token")));
  EXPECT_TRUE(UserDefaults(file).contains(QStringLiteral("child.a3")));

  auto b = startWriter(file, QStringLiteral("child.b"));
  auto c = startWriter(file, QStringLiteral("child.c"));
  expectPassed(*b);
  expectPassed(*c);
  UserDefaults after(file);
  for (const QString& prefix : {QStringLiteral("child.b"), QStringLiteral("child.c")})
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(after.string(prefix + QString::number(i)), QStringLiteral("v%1").arg(i))
          << (prefix + QString::number(i)).toStdString();
  EXPECT_EQ(after.string(QStringLiteral("qor.shortcutPreset")), QStringLiteral("resolve"));
}

// ---- Bursts ------------------------------------------------------------------

// A drag of a slider: 200 changes, each in an event-loop pass of its own,
// reach the file in a handful of writes, the last value included.
TEST(UserDefaultsBurst, ABurstOfChangesIsWrittenOnce) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("defaults.conf"));
  UserDefaults d(file);
  QElapsedTimer took;
  took.start();
  for (int i = 0; i < 200; ++i) {
    d.setInteger(QStringLiteral("qor.timelineHeight"), i);
    QCoreApplication::processEvents();
  }
  const qint64 burstMs = took.elapsed();
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return fileBytes(file).contains("qor.timelineHeight=199"); }));
  TestSupport::pump(UserDefaults::kCoalesceMs);
  // One write per longest wait the burst lasted, however slow the machine.
  EXPECT_LE(d.writeCount(), 1 + int(burstMs / UserDefaults::kLongestWaitMs) + 1);
  EXPECT_GE(d.writeCount(), 1);
}

// ---- Working copies ------------------------------------------------------------

void plant(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[General]\nqor.mcp.token=t0k\n");
  f.close();
  // Changed before this process started.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1),
                            QFileDevice::FileModificationTime));
}

// A working copy whose owner is gone goes, with QSettings' lock files beside
// it, even when the process id in its name now belongs to a live process
// (here, this one); a copy whose owner still holds it stays.
TEST(UserDefaultsSweep, CopiesOfGoneProcessesGoLiveOnesStay) {
  QTemporaryDir dir;
  const QString pid = QString::number(::getpid());
  const QString reused = dir.filePath(QStringLiteral("defaults-%1-AAAAAA.conf").arg(pid));
  const QString live = dir.filePath(QStringLiteral("defaults-%1-BBBBBB.conf").arg(pid));
  const QString dead = dir.filePath(QStringLiteral("defaults-999999999-CCCCCC.conf"));
  for (const QString& copy : {reused, live, dead}) {
    plant(copy);
    plant(copy + QStringLiteral(".owner"));
    plant(copy + QStringLiteral(".lock"));
  }
  plant(reused + QStringLiteral("-DDDDDD.merge"));
  QFile::remove(dead + QStringLiteral(".owner"));  // an older build's: no owner file
  const auto held = FileSystem::FileLock::tryExclusive(live + QStringLiteral(".owner"));
  ASSERT_TRUE(held);

  const QStringList removed = UserDefaults::sweepLeftovers(dir.path());
  for (const QString& gone :
       {reused, reused + QStringLiteral(".owner"), reused + QStringLiteral(".lock"),
        reused + QStringLiteral("-DDDDDD.merge"), dead, dead + QStringLiteral(".lock")}) {
    EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    EXPECT_TRUE(removed.contains(gone)) << gone.toStdString();
  }
  for (const QString& kept :
       {live, live + QStringLiteral(".owner"), live + QStringLiteral(".lock")})
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

// A store's own copy is held while it lives and gone when it goes.
TEST(UserDefaultsSweep, AStoresOwnCopyIsHeldAndRemoved) {
  const QString folder = AppPaths::privateTemporaryFolder();
  ASSERT_FALSE(folder.isEmpty());
  const auto copies = [&] {
    return QDir(folder).entryList({QStringLiteral("defaults-*")}, QDir::Files | QDir::Hidden);
  };
  const QStringList before = copies();
  QTemporaryDir dir;
  {
    UserDefaults d(dir.filePath(QStringLiteral("defaults.conf")));
    d.setString(QStringLiteral("qor.mcp.token"), QStringLiteral("t0k"));
    ASSERT_TRUE(d.sync());
    EXPECT_GT(copies().size(), before.size());
    for (const QString& name : copies())
      if (!before.contains(name) && name.endsWith(QStringLiteral(".owner")))
        EXPECT_EQ(FileSystem::FileLock::tryExclusive(folder + u'/' + name), nullptr);
    UserDefaults::sweepLeftovers();
    EXPECT_EQ(d.string(QStringLiteral("qor.mcp.token")), QStringLiteral("t0k"));
  }
  EXPECT_EQ(copies(), before);
}

// ---- SIGTERM -------------------------------------------------------------------

constexpr const char* kTermChild = "QOR_DEFAULTS_TERM_CHILD";

TEST(UserDefaultsTermChild, ChangesThenWaits) {
  if (!qEnvironmentVariableIsSet(kTermChild)) GTEST_SKIP() << "run by UserDefaultsAtSigterm";
  TerminationSignal::catchInProcess();
  ASSERT_TRUE(TerminationSignal::instance().isWatching());
  UserDefaults& d = UserDefaults::standard();
  d.setString(QStringLiteral("qor.lastProjectPath"), QStringLiteral("/first.qor"));
  ASSERT_TRUE(d.sync());
  d.setString(QStringLiteral("qor.lastProjectPath"), QStringLiteral("/kept-at-sigterm.qor"));
  std::printf("file=%s\n", qPrintable(d.filePath()));
  std::fflush(stdout);
  QEventLoop().exec();  // until SIGTERM ends the process
}

// A change not yet written when SIGTERM comes is written before the process
// ends.
TEST(UserDefaultsAtSigterm, TheLastChangeIsWritten) {
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({QStringLiteral("--gtest_filter=UserDefaultsTermChild.ChangesThenWaits")});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kTermChild), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.start();
  QByteArray out;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    child.waitForReadyRead(10);
    out += child.readAllStandardOutput();
    return out.contains("file=") && out.indexOf('\n', out.indexOf("file=")) > 0;
  }));
  const qsizetype at = out.indexOf("file=") + 5;
  const QString file = QString::fromLocal8Bit(out.mid(at, out.indexOf('\n', at) - at));
  ::kill(pid_t(child.processId()), SIGTERM);
  ASSERT_TRUE(child.waitForFinished(TestSupport::hangGuardMs(30000)));
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_TRUE(fileBytes(file).contains("kept-at-sigterm")) << fileBytes(file).constData();
}

}  // namespace
