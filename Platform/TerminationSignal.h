#pragma once
// SIGTERM delivered through the Qt event loop instead of killing the process,
// and so are SIGINT (Ctrl+C in the terminal that started qor) and SIGHUP (that
// terminal closed), unless the launch ignores them (nohup). "SIGTERM" below
// stands for all three.
//
// catchInProcess() must run in main() before anything could send SIGTERM
// (before the QApplication): it replaces the default action, which would end
// the process mid-save, with a handler that only writes one byte to a pipe.
// A handler, unlike a blocked mask, holds in every thread, including those
// that libraries start while they load, before main() runs (OpenBLAS starts
// its pool then), and child processes start with the default action again.
//
// TerminationSignal::instance() lives on the main thread. When SIGTERM
// arrives it emits received() (handlers connected directly run to completion
// there: this is where unsaved work is written), then stops the process's
// worker pools as the application object's end would (Workers::stopAll:
// writing jobs end at their flags and remove their partial files; pools of
// hung reads are not waited for), then ends the process with status 0
// without returning to the event loop.

#include <QObject>

class QSocketNotifier;

class TerminationSignal : public QObject {
  Q_OBJECT

 public:
  // Catches SIGTERM, SIGINT and SIGHUP for the whole process from now on;
  // idempotent.
  static void catchInProcess();

  // The process-wide source, created on first use on the main thread.
  static TerminationSignal& instance();

  // Whether the signals can reach received(); false when their pipe could not
  // be made.
  bool isWatching() const { return notifier_ != nullptr; }

 signals:
  void received();

 private:
  TerminationSignal();
  void drainAndExit();

  QSocketNotifier* notifier_ = nullptr;
};
