#include "Platform/TerminationSignal.h"

#include "Platform/Log.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace {

// [0] read by the main thread's notifier, [1] written by the handler.
int gPipe[2] = {-1, -1};

// The signals that end the process through the event loop: SIGTERM, Ctrl+C
// in the terminal that started it, and that terminal closing.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerm(int signal) {
  const int saved = errno;
  // The byte names the signal for the log line.
  const char byte = char(signal);
  // Non-blocking: a full pipe already holds a pending wake-up.
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

bool installOnce() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    if (::pipe2(gPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ok = true;
    for (const int signal : kEndingSignals) {
      // A signal the launch ignores stays ignored: "nohup qor-video" keeps
      // running when its terminal closes, and so does a process started in
      // the background of a script, whose Ctrl+C is the script's.
      struct sigaction before {};
      if (signal != SIGTERM && ::sigaction(signal, nullptr, &before) == 0 &&
          before.sa_handler == SIG_IGN)
        continue;
      ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    }
  });
  return ok;
}

}  // namespace

void TerminationSignal::catchInProcess() { installOnce(); }

TerminationSignal& TerminationSignal::instance() {
  // Deliberately never destroyed: it must outlive every handler connected to it.
  static TerminationSignal* source = new TerminationSignal;
  return *source;
}

TerminationSignal::TerminationSignal() {
  if (!installOnce()) {
    Log::line(QStringLiteral("termination"),
              QStringLiteral("cannot watch SIGTERM, SIGINT, SIGHUP"));
    return;
  }
  notifier_ = new QSocketNotifier(qintptr(gPipe[0]), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignal::drainAndExit);
}

void TerminationSignal::drainAndExit() {
  char bytes[64];
  int signal = 0;
  ssize_t n = 0;
  while ((n = ::read(gPipe[0], bytes, sizeof bytes)) > 0) signal = bytes[0];
  // A second Ctrl+C while the first one's saves run (their handlers may turn
  // the event loop) is the same request: it must not start the end again.
  static bool ending = false;
  if (signal == 0 || ending) return;
  ending = true;
  const char* name = signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
  Log::line(QStringLiteral("termination"),
            QStringLiteral("%1 received; saving and exiting").arg(QLatin1String(name)));
  emit received();
  // Exports, proxies and the other writers end now and take their partial
  // files with them; nothing after _exit would.
  Workers::stopAll();
  std::fflush(nullptr);
  // Static destructors and other threads may still be busy; everything that
  // must survive was written and synced by the handlers above and the pools'
  // stop.
  ::_exit(0);
}
