// The start removes what a killed run's sign-in and fetches left: the
// sign-in browser's profile (the session readable under chromium's fixed
// key), a fetch's cookie copy and an unfinished write of a cookie file.

#include "App/QorVideoApp.h"
#include "Platform/AppPaths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file or folder as a killed run left it: changed an hour ago.
QString leftBehind(const QString& path, bool folder) {
  if (folder) {
    EXPECT_TRUE(QDir().mkpath(path + "/Default"));
    QFile cookies(path + "/Default/Cookies");
    EXPECT_TRUE(cookies.open(QIODevice::WriteOnly));
    cookies.write("SID=secret-session-value");
    cookies.close();
    QFile lock(path + "/qor.lock");
    EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
  } else {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SID\tsecret-session-value\n");
  }
  const struct timespec old = {time_t(QDateTime::currentSecsSinceEpoch() - 3600), 0};
  const struct timespec times[2] = {old, old};
  EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  return path;
}

TEST(StartupSweep, TheStartRemovesTheSignInLeftoversOfAKilledRun) {
  const QString runtime = AppPaths::privateTemporaryFolder();
  ASSERT_FALSE(runtime.isEmpty());
  const QString cookies = AppPaths::dataFolder(QStringLiteral("cookies"));
  const QStringList left{
      leftBehind(runtime + "/browser-Kill01", true),
      leftBehind(runtime + "/fetch-cookies-Kill02.txt", false),
      leftBehind(cookies + "/.qor-save-Kill03-youtube.txt", false),
  };
  for (const QString& path : left) ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

  QorVideoApp app(*qApp);
  for (const QString& path : left) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(QFileInfo::exists(path));
  }
}

}  // namespace
