#pragma once
// SIGTERM delivered through the Qt event loop instead of a signal handler.
//
// blockInProcess() must run in main() before any thread exists (before the
// QApplication, which may start threads): threads inherit the signal mask, so
// once every thread blocks SIGTERM the kernel keeps it pending for the
// signalfd read here, and the default action (killing the process mid-save)
// can no longer happen.
//
// TerminationSignal::instance() lives on the main thread. When SIGTERM
// arrives it emits received() (handlers connected directly run to completion
// there: this is where unsaved work is written), then ends the process with
// status 0 without returning to the event loop.

#include <QObject>

class QSocketNotifier;

class TerminationSignal : public QObject {
  Q_OBJECT

 public:
  // Blocks SIGTERM for the calling thread and every thread it starts later.
  static void blockInProcess();

  // The process-wide source, created on first use on the main thread.
  static TerminationSignal& instance();

  // Whether SIGTERM can reach received(); false when the signalfd could not be made.
  bool isWatching() const { return fd_ >= 0; }

 signals:
  void received();

 private:
  TerminationSignal();
  ~TerminationSignal() override;
  void drainAndExit();

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};
