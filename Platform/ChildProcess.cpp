#include "Platform/ChildProcess.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

ChildProcess::ChildProcess(QString program, QStringList arguments, Options options)
    : program_(std::move(program)), arguments_(std::move(arguments)), options_(options) {}

ChildProcess::~ChildProcess() = default;

ChildProcess::Result ChildProcess::run() {
  Result result;
  // The loop comes first: it gives this thread the event dispatcher the
  // process's pipes and timer need, and it outlives them.
  QEventLoop loop;
  QProcess process;
  process.setProgram(program_);
  process.setArguments(arguments_);
  process.setStandardInputFile(QProcess::nullDevice());
  if (!options_.keepErrors) process.setStandardErrorFile(QProcess::nullDevice());
  if (!options_.keepOutput) process.setStandardOutputFile(QProcess::nullDevice());

  enum class Stop { none, timeLimit, outputLimit };
  Stop stop = Stop::none;
  bool failedToStart = false;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    failedToStart = true;
    loop.quit();
  });
  if (options_.keepOutput) {
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
      result.output += process.readAllStandardOutput();
      if (result.output.size() > options_.outputLimit && stop == Stop::none) {
        stop = Stop::outputLimit;
        process.kill();
      }
    });
  }
  const auto takeErrors = [&] {
    result.errors += process.readAllStandardError();
    if (result.errors.size() > options_.errorsLimit)
      result.errors = result.errors.right(options_.errorsLimit);
  };
  if (options_.keepErrors)
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, takeErrors);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    if (stop == Stop::none) stop = Stop::timeLimit;
    process.kill();
  });

  {
    std::lock_guard guard(lock_);
    if (ran_ || cancelled_) {
      result.ending = ran_ ? Ending::failedToStart : Ending::cancelled;
      result.error = ran_ ? QStringLiteral("already run") : QString();
      ran_ = true;
      return result;
    }
    ran_ = true;
    running_ = &process;
  }
  if (options_.timeLimit.count() > 0) limit.start(options_.timeLimit);
  process.start();
  // A start that failed at once has told the loop to quit before it runs.
  if (!failedToStart && process.state() != QProcess::NotRunning) loop.exec();
  limit.stop();
  bool cancelled = false;
  {
    std::lock_guard guard(lock_);
    running_ = nullptr;
    cancelled = cancelled_;
  }
  if (process.state() != QProcess::NotRunning) {
    // A cancel that came as the loop ended: reap the child all the same.
    process.kill();
    process.waitForFinished(-1);
  }
  if (options_.keepOutput && stop != Stop::outputLimit)
    result.output += process.readAllStandardOutput();
  if (options_.keepErrors) takeErrors();

  if (failedToStart) {
    result.ending = Ending::failedToStart;
    result.error = process.errorString();
  } else if (stop == Stop::timeLimit) {
    result.ending = Ending::timedOut;
  } else if (stop == Stop::outputLimit) {
    result.ending = Ending::outputTooLong;
  } else if (process.exitStatus() == QProcess::CrashExit) {
    result.ending = cancelled ? Ending::cancelled : Ending::crashed;
    result.error = process.errorString();
  } else {
    result.ending = Ending::exited;
    result.exitCode = process.exitCode();
  }
  return result;
}

void ChildProcess::cancel() {
  std::lock_guard guard(lock_);
  cancelled_ = true;
  if (!running_) return;
  // Runs on run()'s thread, inside its loop; dropped with the process when
  // the loop has already ended.
  QProcess* process = running_;
  QMetaObject::invokeMethod(
      process, [process] { process->kill(); }, Qt::QueuedConnection);
}
