#include "Platform/Log.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent>
#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>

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

TEST(Log, WithoutASinkLinesGoToStandardErrorInUtf8) {
  QTemporaryFile capture;
  ASSERT_TRUE(capture.open());
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(capture.handle(), STDERR_FILENO);
  Log::line(QStringLiteral("VISUAL"), QStringLiteral("indexed “clip.mov”"));
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);

  QFile written(capture.fileName());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("VISUAL: indexed \xe2\x80\x9c"
                                          "clip.mov\xe2\x80\x9d\n"));
}

}  // namespace
