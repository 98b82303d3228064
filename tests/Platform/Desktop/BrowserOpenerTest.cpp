// The browser opener run with stand-in opener programs: the address goes to
// the opener as its one argument, and an opener that is missing, cannot
// start or fails at once is said at once with why, while one that keeps
// running (waiting on the browser it started) counts as opened.

#include "Platform/Desktop/BrowserOpener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

std::optional<QString> openNow(const QUrl& url, BrowserOpener::Options options) {
  std::optional<std::optional<QString>> out;
  auto run = [&]() -> QCoro::Task<> { out.emplace(co_await BrowserOpener::open(url, options)); };
  auto task = run();
  TestSupport::waitUntil([&] { return out.has_value(); });
  return out.value_or(QStringLiteral("(never answered)"));
}

// A shell script at `path` that writes its arguments to "args" beside it,
// then runs `body`.
QString openerScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n" + body + "\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

TEST(BrowserOpener, SaysAtOnceWhyTheBrowserDidNotOpen) {
  QTemporaryDir dir;
  const QString notRunnable = dir.filePath(QStringLiteral("plain-file"));
  {
    QFile file(notRunnable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const struct {
    const char* name;
    QString program;
    std::optional<QString> said;  // none: opened
  } cases[] = {
      {"no such program on the PATH", QStringLiteral("qor-no-such-opener"),
       QStringLiteral("qor-no-such-opener isn't installed")},
      {"a path to nothing", dir.filePath(QStringLiteral("gone/xdg-open")),
       dir.filePath(QStringLiteral("gone/xdg-open")) +
           QStringLiteral(" isn't there or can't be run")},
      {"a file that can't be run", notRunnable,
       notRunnable + QStringLiteral(" isn't there or can't be run")},
      {"no browser to hand it to (xdg-open's 3)",
       openerScript(dir, QStringLiteral("no-browser"), "exit 3"),
       QStringLiteral("no-browser found no browser to open it with; set a default browser in "
                      "your desktop's settings")},
      {"the browser failed (xdg-open's 4)", openerScript(dir, QStringLiteral("failing"), "exit 4"),
       QStringLiteral("the browser failing started failed")},
      {"another code", openerScript(dir, QStringLiteral("odd"), "exit 9"),
       QStringLiteral("odd ended with code 9")},
      {"killed at once", openerScript(dir, QStringLiteral("killed"), "kill -9 $$"),
       QStringLiteral("killed stopped unexpectedly")},
      {"handed over and ended well", openerScript(dir, QStringLiteral("fine"), "exit 0"),
       std::nullopt},
      {"still waiting on its browser", openerScript(dir, QStringLiteral("waiting"), "exec sleep 4"),
       std::nullopt},
  };
  const QUrl url(QStringLiteral("https://qor.example/auth/v1/authorize?provider=google&x=a%20b"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(dir.filePath(QStringLiteral("args")));
    // A failing opener is given as long as a loaded machine needs to fail
    // (the answer comes when it ends); one that keeps running, a moment.
    const auto settle = std::chrono::milliseconds(c.said ? TestSupport::hangGuardMs() / 2 : 1500);
    const std::optional<QString> said = openNow(url, {c.program, settle});
    EXPECT_EQ(said, c.said);
    if (c.said && !QFileInfo(c.program).isExecutable()) continue;
    // The opener ran with the address as its one argument.
    QFile args(dir.filePath(QStringLiteral("args")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return args.exists(); }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), url.toString(QUrl::FullyEncoded).toUtf8() + "\n");
  }
}

}  // namespace
