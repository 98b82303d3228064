#include "Platform/SleepInhibitor.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

SleepInhibitor::SleepInhibitor(const QString& why) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
  const QString waiter = QStandardPaths::findExecutable(QStringLiteral("cat"));
  if (program.isEmpty() || waiter.isEmpty()) return;
  // The lock lives as long as `cat` does, and `cat` as long as our end of its
  // input pipe: a crash of this process releases the lock too.
  holder_ = std::make_unique<QProcess>();
  holder_->setStandardOutputFile(QProcess::nullDevice());
  holder_->setStandardErrorFile(QProcess::nullDevice());
  holder_->start(program, {QStringLiteral("--what=idle:sleep"), QStringLiteral("--who=qor-video"),
                           QStringLiteral("--why=") + why, QStringLiteral("--mode=block"), waiter});
}

SleepInhibitor::~SleepInhibitor() {
  if (!holder_) return;
  QProcess* holder = holder_.release();
  if (holder->state() == QProcess::NotRunning) {
    delete holder;
    return;
  }
  // Closing the pipe ends `cat`, which ends the holder; nothing waits here.
  QObject::connect(holder, &QProcess::finished, holder, &QObject::deleteLater);
  QTimer::singleShot(5000, holder, [holder] { holder->kill(); });
  holder->closeWriteChannel();
}
