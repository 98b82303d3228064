#pragma once
// A client of another local user, for the loopback listeners' tests: a
// forked child that drops to uid and gid 65534 ("nobody") with setresuid,
// connects to 127.0.0.1:<port>, sends its bytes and reads until the server
// closes. Only root can become another user; callers skip otherwise. No
// account is created. The child makes system calls only (the parent has
// threads), and this thread's event loop runs while it is awaited.

#include "support/TestSupport.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace TestSupport {

inline constexpr unsigned kOtherUid = 65534;

inline bool canBecomeAnotherUser() { return ::getuid() == 0; }

// What the other user's client saw.
enum class OtherUserOutcome {
  refused,      // closed (or reset) without a byte of answer
  answered,     // some bytes came back
  setupFailed,  // the child could not drop its uid or connect
  lost,         // the child did not end in time
};

inline OtherUserOutcome sendAsOtherUser(quint16 port, const QByteArray& bytes,
                                        int timeoutMs = 60000) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 ||
        ::setresuid(kOtherUid, kOtherUid, kOtherUid) != 0)
      _exit(2);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(3);
    // MSG_NOSIGNAL: a server that closed first must not end the child by
    // SIGPIPE; a failed send counts as refused.
    if (!bytes.isEmpty() && ::send(s, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) < 0)
      _exit(0);
    char buffer[256];
    const ssize_t got = ::read(s, buffer, sizeof buffer);
    _exit(got <= 0 ? 0 : 4);
  }
  if (child < 0) return OtherUserOutcome::setupFailed;
  int status = -1;
  if (!waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, timeoutMs)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return OtherUserOutcome::lost;
  }
  if (!WIFEXITED(status)) return OtherUserOutcome::setupFailed;
  switch (WEXITSTATUS(status)) {
    case 0:
      return OtherUserOutcome::refused;
    case 4:
      return OtherUserOutcome::answered;
    default:
      return OtherUserOutcome::setupFailed;
  }
}

}  // namespace TestSupport
