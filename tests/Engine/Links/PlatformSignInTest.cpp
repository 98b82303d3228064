// The platforms' cookie files on disk: written only into the real cookies
// folder (a link at the file's name or in the folder's place is refused and
// what it points to is left alone), and what a killed process left (a
// sign-in browser's profile, a fetch's cookie copy, a cookie file's
// unfinished write) swept at the start.
#include "Engine/Links/PlatformSignIn.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileSystem.h"
#include "Platform/NotificationHub.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void putBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Dates `path` (itself, not a link's target) an hour back: before this
// process started, as a killed process's files are.
void ageAnHour(const QString& path) {
  const struct timespec t = {time_t(QDateTime::currentSecsSinceEpoch() - 3600), 0};
  const struct timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
            0);
}

mode_t modeOfPath(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

QList<Web::BrowserCookie> sessionCookies() {
  Web::BrowserCookie sid;
  sid.name = QStringLiteral("SID");
  sid.value = QStringLiteral("secret-session-value");
  sid.domain = QStringLiteral(".youtube.com");
  sid.path = QStringLiteral("/");
  sid.httpOnly = true;
  return {sid};
}

TEST(PlatformCookieFile, IsWrittenIntoTheRealFolderOnly) {
  QTemporaryDir root(TestSupport::sandboxRoot() + QStringLiteral("/cookie-file-XXXXXX"));
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));

  struct Case {
    const char* name;
    QString folder;
    std::function<void(const QString& folder)> plant;
    QString refusal;  // empty: kept
  };
  const Case cases[] = {
      {"a new folder", dir.filePath(QStringLiteral("fresh/cookies")), {}, {}},
      {"a link at the file's name", dir.filePath(QStringLiteral("linked-file")),
       [&](const QString& folder) {
         ASSERT_TRUE(QDir().mkpath(folder));
         ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("/youtube.txt")));
       },
       QStringLiteral("Couldn't save \"youtube.txt\": a link stands at its name.")},
      {"a link in the folder's place", dir.filePath(QStringLiteral("linked-folder")),
       [&](const QString& folder) { ASSERT_TRUE(QFile::link(elsewhere, folder)); },
       QStringLiteral("the folder ") + dir.filePath(QStringLiteral("linked-folder")) +
           QStringLiteral(" could not be made private")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putBytes(victim, "the user's own file\n");
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    if (c.plant) c.plant(c.folder);
    const std::optional<QString> why =
        PlatformSignIn::keepCookies(c.folder, QStringLiteral("youtube"), sessionCookies());
    const QString file = c.folder + QStringLiteral("/youtube.txt");
    if (c.refusal.isEmpty()) {
      ASSERT_FALSE(why) << why->toStdString();
      EXPECT_EQ(bytesOf(file), Web::netscapeCookieFile(sessionCookies()));
      EXPECT_EQ(modeOfPath(file), mode_t(0600));
      EXPECT_EQ(modeOfPath(c.folder), mode_t(0700));
    } else {
      ASSERT_TRUE(why);
      EXPECT_EQ(*why, c.refusal);
    }
    EXPECT_EQ(bytesOf(victim), "the user's own file\n");
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/youtube.txt")));
    EXPECT_EQ(modeOfPath(elsewhere), mode_t(0755)) << "a link's folder is not narrowed either";
  }
}

TEST(PlatformCookieFile, WhatAKilledProcessLeftIsSweptAtTheStart) {
  QTemporaryDir root(TestSupport::sandboxRoot() + QStringLiteral("/sweep-XXXXXX"));
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  const QString runtime = dir.filePath(QStringLiteral("runtime"));
  const QString cookies = dir.filePath(QStringLiteral("cookies"));
  ASSERT_TRUE(QDir().mkpath(runtime));
  ASSERT_TRUE(QDir().mkpath(cookies));
  NotificationHub hub;
  const PlatformSignIn signIn(hub, cookies);

  // A sign-in browser's profile with its cookie database, unlocked.
  const QString profile = runtime + QStringLiteral("/browser-Ab3dE6");
  ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/Default")));
  putBytes(profile + QStringLiteral("/Default/Cookies"), "SID=secret-session-value");
  putBytes(profile + QStringLiteral("/qor.lock"), {});
  ageAnHour(profile);
  // One a running browser holds.
  const QString running = runtime + QStringLiteral("/browser-Run123");
  ASSERT_TRUE(QDir().mkpath(running));
  putBytes(running + QStringLiteral("/qor.lock"), {});
  const auto held = FileSystem::FileLock::tryExclusive(running + QStringLiteral("/qor.lock"));
  ASSERT_TRUE(held);
  ageAnHour(running);
  // A fetch's copy, and the cookie file's unfinished write.
  const QString copy = runtime + QStringLiteral("/fetch-cookies-Xy12Zw.txt");
  putBytes(copy, "SID\tsecret-session-value\n");
  ageAnHour(copy);
  const QString unfinished = cookies + QStringLiteral("/.qor-save-Q1w2E3-youtube.txt");
  putBytes(unfinished, "SID\tsecret-session-value\n");
  ageAnHour(unfinished);
  // Not leftovers: the kept cookie file, an excerpt, this run's own copy.
  const QString kept = cookies + QStringLiteral("/youtube.txt");
  putBytes(kept, "# Netscape HTTP Cookie File\n");
  ageAnHour(kept);
  const QString other = runtime + QStringLiteral("/excerpt-0123.mp4");
  putBytes(other, "movie");
  ageAnHour(other);
  const QString current = runtime + QStringLiteral("/fetch-cookies-Now123.txt");
  putBytes(current, "SID\tsecret-session-value\n");

  const QStringList removed = signIn.sweepLeftovers(runtime);
  EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()),
            (QSet<QString>{profile, copy, unfinished}));
  for (const QString& gone : {profile, copy, unfinished}) EXPECT_FALSE(QFileInfo::exists(gone));
  for (const QString& stays : {running, kept, other, current}) {
    SCOPED_TRACE(stays.toStdString());
    EXPECT_TRUE(QFileInfo::exists(stays));
  }
}

// A fetch gets its own owner-only copy beside the others; the file it came
// from is read, never handed over, and must be this user's regular file.
TEST(PlatformCookieFile, EachFetchGetsAPrivateCopy) {
  QTemporaryDir root(TestSupport::sandboxRoot() + QStringLiteral("/copies-XXXXXX"));
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  const QString file = dir.filePath(QStringLiteral("youtube.txt"));
  putBytes(file, Web::netscapeCookieFile(sessionCookies()));
  QString why;
  const QString first = PlatformSignIn::copyForFetch(file, &why, root.path());
  const QString second = PlatformSignIn::copyForFetch(file, &why, root.path());
  ASSERT_FALSE(first.isEmpty()) << why.toStdString();
  ASSERT_FALSE(second.isEmpty()) << why.toStdString();
  EXPECT_NE(first, second);
  for (const QString& copy : {first, second}) {
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("fetch-cookies-")));
    EXPECT_EQ(bytesOf(copy), bytesOf(file));
    EXPECT_EQ(modeOfPath(copy), mode_t(0600));
  }
  const QString link = dir.filePath(QStringLiteral("vimeo.txt"));
  ASSERT_TRUE(QFile::link(file, link));
  why.clear();
  EXPECT_TRUE(PlatformSignIn::copyForFetch(link, &why, root.path()).isEmpty());
  EXPECT_EQ(why, QStringLiteral("the cookie file is not a file of this user"));
}

}  // namespace
