// The sign-in window's cookie file lines (expiries out of range, domains
// that would read as comments), its refusal as root (judged through the
// options' stand-in user, so the suite runs as root and as a user alike)
// and the removal of its profile when the application quits with the
// window open.
#include "Platform/Web/SignInWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

QStringList profilesIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("browser-*")},
                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(SignInCookies, EachCookieIsOneLineOrLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    QString domain;
    double expires;
    QByteArray line;  // empty: left out
  };
  const Case cases[] = {
      {"a dated domain cookie", ".example.com", 1767225600.75,
       ".example.com\tTRUE\t/\tTRUE\t1767225600\tSID\tv"},
      {"a session cookie", "example.com", -1, "example.com\tFALSE\t/\tTRUE\t0\tSID\tv"},
      {"an expiry past 2^63", ".example.com", 1e19,
       ".example.com\tTRUE\t/\tTRUE\t253402300799\tSID\tv"},
      {"an expiry of exactly 2^63", ".example.com", 9223372036854775808.0,
       ".example.com\tTRUE\t/\tTRUE\t253402300799\tSID\tv"},
      {"an expiry just past the last one", ".example.com", 253402300800.0,
       ".example.com\tTRUE\t/\tTRUE\t253402300799\tSID\tv"},
      {"an infinite expiry", ".example.com", inf, ".example.com\tTRUE\t/\tTRUE\t0\tSID\tv"},
      {"no number", ".example.com", nan, ".example.com\tTRUE\t/\tTRUE\t0\tSID\tv"},
      {"a negative expiry", ".example.com", -5e30, ".example.com\tTRUE\t/\tTRUE\t0\tSID\tv"},
      {"a domain that reads as a comment", "#example.com", -1, {}},
      {"a domain that reads as another's http-only line", "#HttpOnly_.evil.example", -1, {}},
      {"a comment after spaces", "  #example.com", -1, {}},
      {"a domain with a tab", "example.com\t", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Web::BrowserCookie cookie;
    cookie.name = QStringLiteral("SID");
    cookie.value = QStringLiteral("v");
    cookie.domain = c.domain;
    cookie.path = QStringLiteral("/");
    cookie.expires = c.expires;
    cookie.secure = true;
    cookie.hostOnly = !c.domain.startsWith(u'.');
    const QByteArray file = Web::netscapeCookieFile({cookie});
    const QByteArray expected =
        "# Netscape HTTP Cookie File\n" + (c.line.isEmpty() ? QByteArray() : c.line + '\n');
    EXPECT_EQ(file.toStdString(), expected.toStdString());
  }
}

// As root the window would run the open web unsandboxed: nothing starts,
// no profile is made, and the caller gets the sentence. The same options
// as a user start the browser program.
TEST(SignInRefusal, RootIsRefusedBeforeAnyBrowserStarts) {
  QTemporaryDir dir(TestSupport::sandboxRoot() + QStringLiteral("/signin-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString marker = dir.filePath(QStringLiteral("started"));
  const QString program = dir.filePath(QStringLiteral("browser"));
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
  }
  ASSERT_TRUE(QFile::setPermissions(
      program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  const QString profiles = dir.filePath(QStringLiteral("profiles"));
  ASSERT_TRUE(QDir().mkpath(profiles));

  Web::SignInWindowOptions options;
  options.program = program;
  options.profileFolder = profiles;
  options.headless = true;
  options.effectiveUser = 0;
  QString error;
  std::unique_ptr<Web::SignInWindow> window = Web::SignInWindow::open(
      QUrl(QStringLiteral("https://accounts.example.com/")), QStringLiteral("example.com"),
      QStringLiteral("SID"), options, &error);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(error, Web::kRefusedAsRoot);
  EXPECT_TRUE(TestSupport::staysFalse([&] { return QFileInfo::exists(marker); }, 300));
  EXPECT_TRUE(profilesIn(profiles).isEmpty());

  options.effectiveUser = 1000;
  error.clear();
  window = Web::SignInWindow::open(QUrl(QStringLiteral("https://accounts.example.com/")),
                                   QStringLiteral("example.com"), QStringLiteral("SID"), options,
                                   &error);
  ASSERT_NE(window, nullptr) << error.toStdString();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(marker); }));
  window.reset();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return profilesIn(profiles).isEmpty(); }));
}

// Quitting with the window open (the window is never deleted then) ends
// the browser and takes its profile, with the session's cookies, along.
TEST(SignInBrowser, QuittingWithTheWindowOpenRemovesItsProfile) {
  if (Web::DevToolsBrowser::findWindowProgram().isEmpty())
    GTEST_SKIP() << "chromium is not installed";
  QTemporaryDir profiles(TestSupport::sandboxRoot() + QStringLiteral("/profiles-XXXXXX"));
  ASSERT_TRUE(profiles.isValid());
  Web::SignInWindowOptions options;
  options.profileFolder = profiles.path();
  options.headless = true;
  options.effectiveUser = 1000;
  QString error;
  std::unique_ptr<Web::SignInWindow> window = Web::SignInWindow::open(
      QUrl(QStringLiteral("data:text/html,<p>Sign in</p>")), QStringLiteral("example.com"),
      QStringLiteral("SID"), options, &error);
  ASSERT_NE(window, nullptr) << error.toStdString();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return window->showedPage(); }));
  ASSERT_EQ(profilesIn(profiles.path()).size(), 1);

  ASSERT_TRUE(
      QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_FALSE(window->isOpen());
  EXPECT_EQ(profilesIn(profiles.path()), QStringList());
}

}  // namespace
