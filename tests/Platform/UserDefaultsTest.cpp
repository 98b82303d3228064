#include "Platform/UserDefaults.h"

#include "Platform/NotificationHub.h"

#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/stat.h>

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

// A link planted at the file's name is neither read nor written through: the
// file it points to keeps its bytes, and the failed write is said.
TEST_F(UserDefaultsTest, ALinkAtTheFilesNameIsRefused) {
  const QString victim = dir_.filePath(QStringLiteral("victim.conf"));
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nqor.backend.url=http://planted.example\n");
  }
  ASSERT_TRUE(QFile::link(victim, path()));
  UserDefaults d(path());
  EXPECT_FALSE(d.contains(QStringLiteral("qor.backend.url")));
  d.setString(QStringLiteral("qor.mcp.token"), QStringLiteral("secret"));
  EXPECT_FALSE(d.sync());
  EXPECT_EQ(d.lastWriteError(),
            QStringLiteral("Couldn't save \"defaults.conf\": a link stands at its name."));
  EXPECT_FALSE(fileBytes(victim).contains("secret"));
  EXPECT_TRUE(QFileInfo(path()).isSymLink());
}

// On a full disk the old file stays whole and the failure is said in the
// project's words, posted once however often the write fails again.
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
  bool firstSync = true, secondSync = true;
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
        d.reset();  // its last write fails too, on the full disk
      });
  if (!skipped.isEmpty()) {
    NotificationHub::shared().removeObserver(token);
    GTEST_SKIP() << skipped.toStdString();
  }
  EXPECT_FALSE(firstSync);
  EXPECT_FALSE(secondSync);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->startsWith(QStringLiteral("Your disk is full. qor needs about ")))
      << error->toStdString();
  EXPECT_TRUE(error->endsWith(QStringLiteral(". Free up some space and try again.")));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !posted.isEmpty(); }));
  TestSupport::pump(50);
  EXPECT_EQ(posted, QStringList{*error});
  NotificationHub::shared().removeObserver(token);
}

}  // namespace
