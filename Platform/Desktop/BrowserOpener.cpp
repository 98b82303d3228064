#include "Platform/Desktop/BrowserOpener.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace BrowserOpener {

namespace {

// xdg-open's exit codes, as the clause that says what went wrong.
QString exitReason(const QString& name, int code) {
  switch (code) {
    case 1:
      return QStringLiteral("%1 refused the address").arg(name);
    case 3:
      return QStringLiteral(
                 "%1 found no browser to open it with; set a default browser in "
                 "your desktop's settings")
          .arg(name);
    case 4:
      return QStringLiteral("the browser %1 started failed").arg(name);
    default:
      return QStringLiteral("%1 ended with code %2").arg(name).arg(code);
  }
}

}  // namespace

QCoro::Task<std::optional<QString>> open(QUrl url, Options options) {
  const QString asked = options.program.isEmpty() ? QStringLiteral("xdg-open") : options.program;
  const QString name = QFileInfo(asked).fileName();
  const QString program = asked.contains(u'/') ? asked : QStandardPaths::findExecutable(asked);
  if (program.isEmpty())
    co_return asked == u"xdg-open"
        ? QStringLiteral("xdg-open isn't installed (Debian's xdg-utils package has it)")
        : QStringLiteral("%1 isn't installed").arg(name);
  const QFileInfo file(program);
  if (!file.isFile() || !file.isExecutable())
    co_return QStringLiteral("%1 isn't there or can't be run").arg(program);

  // Parented to the application, so an opener that outlives the wait is
  // still reaped; it deletes itself once it has ended.
  QPointer<QProcess> process = new QProcess(QCoreApplication::instance());
  process->setProgram(program);
  process->setArguments({url.toString(QUrl::FullyEncoded)});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start();
  if (!process->waitForStarted(int(options.settle.count()))) {
    const QString why = process->errorString();
    process->deleteLater();
    co_return QStringLiteral("%1 didn't start (%2)").arg(name, why);
  }
  std::optional<QString> failure;
  if (process->state() != QProcess::NotRunning) {
    auto ended = co_await qCoro(process.get(), &QProcess::finished, options.settle);
    if (!process) co_return std::nullopt;
    if (!ended) {
      // Still running: the browser has the address, or soon will.
      QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
      co_return std::nullopt;
    }
  }
  if (process->exitStatus() == QProcess::CrashExit)
    failure = QStringLiteral("%1 stopped unexpectedly").arg(name);
  else if (process->exitCode() != 0)
    failure = exitReason(name, process->exitCode());
  process->deleteLater();
  if (failure) Log::line(QStringLiteral("browser"), *failure);
  co_return failure;
}

}  // namespace BrowserOpener
