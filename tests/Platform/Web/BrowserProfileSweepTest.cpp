// Browser profiles a killed process left are swept; profiles in use, newer
// ones, other users' and anything that is not a profile are kept.
#include "Platform/FileSystem.h"
#include "Platform/Web/DevToolsBrowser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

// Sets the last change of `path` (a link itself, not its target) to `when`.
void setChanged(const QString& path, const QDateTime& when) {
  const struct timespec t = {time_t(when.toSecsSinceEpoch()), 0};
  const struct timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
            0);
}

// A profile folder as a browser leaves it: a lock file and some contents.
QString plantProfile(const QDir& dir, const QString& name, bool withLock = true) {
  const QString path = dir.filePath(name);
  EXPECT_TRUE(QDir().mkpath(path + "/Default"));
  QFile f(path + "/Default/Preferences");
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{}");
  f.close();
  if (withLock) {
    QFile lock(path + "/qor.lock");
    EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
  }
  return path;
}

TEST(BrowserProfileSweep, RemovesOnlyThisUsersStaleUnlockedProfiles) {
  QTemporaryDir root;
  const QDir dir(root.path());
  const QDateTime cutoff = QDateTime::currentDateTimeUtc();
  const QDateTime before = cutoff.addSecs(-3600), after = cutoff.addSecs(60);

  const QString stale = plantProfile(dir, "browser-aB3dE6");
  const QString cutShort = plantProfile(dir, "browser-noLock", false);
  const QString inUse = plantProfile(dir, "browser-inUse1");
  const auto held = FileSystem::FileLock::tryExclusive(inUse + "/qor.lock");
  ASSERT_TRUE(held);
  const QString newer = plantProfile(dir, "browser-newer1");
  const QString notOurs = plantProfile(dir, "profile-aB3dE6");
  const QString victim = plantProfile(dir, "victim");
  const QString link = dir.filePath("browser-link01");
  ASSERT_TRUE(QFile::link(victim, link));
  QString otherUser;
  if (::geteuid() == 0) {
    otherUser = plantProfile(dir, "browser-other1");
    ASSERT_EQ(::chown(QFile::encodeName(otherUser).constData(), 65534, 65534), 0);
  }
  for (const QString& p : {stale, cutShort, inUse, notOurs, victim, link, otherUser})
    if (!p.isEmpty()) setChanged(p, before);
  setChanged(newer, after);

  const QStringList removed = Web::DevToolsBrowser::sweepStaleProfiles(root.path(), cutoff);
  EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString>{stale, cutShort}));
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_FALSE(QFileInfo::exists(cutShort));
  struct Kept {
    const char* why;
    QString path;
  };
  for (const Kept& k : {Kept{"in use", inUse}, Kept{"newer than the process", newer},
                        Kept{"not a profile", notOurs}, Kept{"a link's target", victim},
                        Kept{"another user's", otherUser}}) {
    SCOPED_TRACE(k.why);
    if (k.path.isEmpty()) continue;
    EXPECT_TRUE(QFileInfo::exists(k.path + "/Default/Preferences"));
  }
  EXPECT_TRUE(QFileInfo(link).isSymLink()) << "a link is kept";
  EXPECT_TRUE(Web::DevToolsBrowser::sweepStaleProfiles({}, cutoff).isEmpty());
}

// The first browser of a process sweeps its profile folder; its own
// profile is locked while it runs and removed after it.
TEST(BrowserProfileSweep, TheFirstStartSweepsAndItsOwnProfileGoesWithIt) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  QTemporaryDir root;
  const QDir dir(root.path());
  const QString stale = plantProfile(dir, "browser-killed");
  setChanged(stale, QDateTime::currentDateTimeUtc().addDays(-2));

  Web::BrowserOptions options;
  options.profileFolder = root.path();
  QString error;
  auto browser = Web::DevToolsBrowser::start(options, &error);
  ASSERT_TRUE(browser) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(stale));
  const QStringList profiles = dir.entryList({"browser-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(profiles.size(), 1);
  const QString own = dir.filePath(profiles.first());
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the profile is private";
  setChanged(own, QDateTime::currentDateTimeUtc().addDays(-2));
  EXPECT_TRUE(Web::DevToolsBrowser::sweepStaleProfiles(root.path(), QDateTime::currentDateTimeUtc())
                  .isEmpty())
      << "a running browser's profile is in use";
  browser.reset();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFileInfo::exists(own); }, 60000));
}

}  // namespace
