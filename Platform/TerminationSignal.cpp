#include "Platform/TerminationSignal.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/signalfd.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

sigset_t termSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void TerminationSignal::blockInProcess() {
  const sigset_t set = termSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignal& TerminationSignal::instance() {
  // Deliberately never destroyed: it must outlive every handler connected to it.
  static TerminationSignal* source = new TerminationSignal;
  return *source;
}

TerminationSignal::TerminationSignal() {
  blockInProcess();
  const sigset_t set = termSet();
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    Log::line(QStringLiteral("termination"), QStringLiteral("cannot watch SIGTERM"));
    return;
  }
  notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignal::drainAndExit);
}

TerminationSignal::~TerminationSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void TerminationSignal::drainAndExit() {
  signalfd_siginfo info{};
  bool got = false;
  while (::read(fd_, &info, sizeof info) == ssize_t(sizeof info)) got = true;
  if (!got) return;
  Log::line(QStringLiteral("termination"), QStringLiteral("SIGTERM received; saving and exiting"));
  emit received();
  std::fflush(nullptr);
  // Static destructors and other threads may still be busy; everything that
  // must survive was written and synced by the handlers above.
  ::_exit(0);
}
