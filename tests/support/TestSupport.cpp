#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace TestSupport {

QString sandboxRoot() { return qEnvironmentVariable("QOR_TEST_SANDBOX"); }

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

QString ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

bool runFfmpeg(const QStringList& args) {
  const QString program = ffmpegPath();
  if (program.isEmpty()) return false;
  QProcess p;
  QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y")};
  all += args;
  p.start(program, all);
  if (!p.waitForFinished(120000)) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace TestSupport
