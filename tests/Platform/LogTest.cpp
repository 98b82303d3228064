#include "Platform/Log.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent>
#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>
#include <functional>

namespace {

TEST(Log, SinkReceivesWholeLinesBeginningWithTheComponent) {
  QStringList lines;
  Log::setSink([&](const QString& l) { lines.append(l); });
  Log::line(QStringLiteral("mcp bridge"), QStringLiteral("listening on /run/qor.sock"));
  Log::line(QStringLiteral("proxy"), QString());
  Log::setSink(nullptr);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("mcp bridge: listening on /run/qor.sock"),
                                QStringLiteral("proxy: ")}));
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
  QStringList lines;  // the sink runs under the logger's lock
  Log::setSink([&](const QString& l) { lines.append(l); });
  QtConcurrent::blockingMap(QList<int>{0, 1, 2, 3, 4, 5, 6, 7}, [](int worker) {
    for (int i = 0; i < 200; ++i)
      Log::line(QStringLiteral("worker%1").arg(worker), QStringLiteral("step %1").arg(i));
  });
  Log::setSink(nullptr);
  ASSERT_EQ(lines.size(), 8 * 200);
  for (const QString& l : std::as_const(lines))
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^worker[0-7]: step \\d+$")).match(l).hasMatch())
        << l.toStdString();
}

// What `write` puts on the standard stream `fd` (STDOUT_FILENO, STDERR_FILENO).
QByteArray captured(int fd, const std::function<void()>& write) {
  QTemporaryFile capture;
  if (!capture.open()) return "(no capture file)";
  std::fflush(nullptr);
  const int saved = ::dup(fd);
  ::dup2(capture.handle(), fd);
  write();
  std::fflush(nullptr);
  ::dup2(saved, fd);
  ::close(saved);
  QFile written(capture.fileName());
  return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("(unreadable)");
}

TEST(Log, WithoutASinkLinesGoToTheirStandardStreamInUtf8) {
  const QByteArray line(
      "VISUAL: indexed \xe2\x80\x9c"
      "clip.mov\xe2\x80\x9d\n");
  const auto diagnostic = [] {
    Log::line(QStringLiteral("VISUAL"), QStringLiteral("indexed “clip.mov”"));
  };
  const auto output = [] {
    Log::outputLine(QStringLiteral("VISUAL"), QStringLiteral("indexed “clip.mov”"));
  };
  EXPECT_EQ(captured(STDERR_FILENO, diagnostic), line);
  EXPECT_EQ(captured(STDOUT_FILENO, diagnostic), QByteArray());
  EXPECT_EQ(captured(STDOUT_FILENO, output), line);
  EXPECT_EQ(captured(STDERR_FILENO, output), QByteArray());

  QStringList lines;  // a sink takes both kinds
  Log::setSink([&](const QString& l) { lines.append(l); });
  Log::outputLine(QStringLiteral("qor"), QStringLiteral("out"));
  Log::line(QStringLiteral("qor"), QStringLiteral("err"));
  Log::setSink(nullptr);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("qor: out"), QStringLiteral("qor: err")}));
}

}  // namespace
