#pragma once
// One run of a helper program (unzip, yt-dlp) as a child process: a program
// and its argument list (never a shell command line), a time limit, and a
// cancel that may come from any thread. The child's standard input is empty;
// its standard output is kept (up to a limit) or discarded.
//
// Danger: run() blocks its thread until the child has ended, with a local
// event loop spinning on that thread; call it on a worker thread of its own,
// never on the main thread. A child past its time limit or cancelled is
// killed (SIGKILL) and waited for, so nothing it does outlives run().
//
// Thread contract: run() once, on one thread; cancel() on any thread, before,
// during or after run().

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>

class QProcess;

class ChildProcess {
 public:
  struct Options {
    // Zero: no limit.
    std::chrono::milliseconds timeLimit{0};
    // Standard output kept in Result::output; past `outputLimit` bytes the
    // child is killed (Ending::outputTooLong). Discarded when false.
    bool keepOutput = false;
    qint64 outputLimit = 16 << 20;
    // Standard error kept in Result::errors (its last `errorsLimit` bytes),
    // for a helper that explains its failures there. Discarded when false.
    bool keepErrors = false;
    qint64 errorsLimit = 64 << 10;
  };

  enum class Ending { exited, crashed, failedToStart, timedOut, cancelled, outputTooLong };

  struct Result {
    Ending ending = Ending::failedToStart;
    int exitCode = -1;  // for Ending::exited
    QByteArray output;  // standard output, when kept
    QByteArray errors;  // the tail of standard error, when kept
    QString error;      // why it failed to start or crashed, in the system's words
    bool succeeded() const { return ending == Ending::exited && exitCode == 0; }
  };

  ChildProcess(QString program, QStringList arguments, Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child and waits for its end. A second call answers
  // Ending::failedToStart.
  Result run();

  // Kills the running child, or makes run() end at once when it has not
  // started it yet. One-way.
  void cancel();

 private:
  const QString program_;
  const QStringList arguments_;
  const Options options_;
  std::mutex lock_;  // guards the three below
  bool cancelled_ = false;
  bool ran_ = false;
  QProcess* running_ = nullptr;  // lives on run()'s thread while the child runs
};
