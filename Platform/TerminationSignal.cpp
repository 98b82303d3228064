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

extern "C" void onTerm(int) {
  const int saved = errno;
  const char byte = 1;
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
    ok = ::sigaction(SIGTERM, &action, nullptr) == 0;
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
    Log::line(QStringLiteral("termination"), QStringLiteral("cannot watch SIGTERM"));
    return;
  }
  notifier_ = new QSocketNotifier(qintptr(gPipe[0]), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignal::drainAndExit);
}

void TerminationSignal::drainAndExit() {
  char bytes[64];
  bool got = false;
  while (::read(gPipe[0], bytes, sizeof bytes) > 0) got = true;
  if (!got) return;
  Log::line(QStringLiteral("termination"), QStringLiteral("SIGTERM received; saving and exiting"));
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
