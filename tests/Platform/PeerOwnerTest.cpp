// The owner of a loopback TCP peer, by netlink and by /proc, for a peer of
// this user and (as root) one of another user.

#include "Platform/PeerOwner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 at a free port.
struct Listener {
  int fd = -1;
  sockaddr_in address{};
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length))
      fd = -1;
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
};

int connectTo(const sockaddr_in& address) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

TEST(PeerOwner, APeerOfThisUserIsFoundByBothRoads) {
  Listener listener;
  ASSERT_GE(listener.fd, 0);
  const int client = connectTo(listener.address);
  ASSERT_GE(client, 0);
  const int served = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(served, 0);
  EXPECT_EQ(PeerOwner::tcpPeerUidByNetlink(served), ::getuid());
  EXPECT_EQ(PeerOwner::tcpPeerUidByProc(served), ::getuid());
  EXPECT_TRUE(PeerOwner::sameUser(served));
  // Seen from the client, the peer is the accepted socket: the same user too.
  EXPECT_EQ(PeerOwner::tcpPeerUid(client), ::getuid());
  ::close(client);
  ::close(served);
}

TEST(PeerOwner, SocketsThatAreNotConnectedHaveNoPeer) {
  Listener listener;
  ASSERT_GE(listener.fd, 0);
  EXPECT_EQ(PeerOwner::tcpPeerUid(listener.fd), std::nullopt);
  EXPECT_EQ(PeerOwner::tcpPeerUidByProc(listener.fd), std::nullopt);
  EXPECT_EQ(PeerOwner::tcpPeerUid(-1), std::nullopt);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_FALSE(PeerOwner::sameUser(pair[0]));  // not TCP: nothing to look up
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PeerOwner, APeerOfAnotherUserIsTold) {
  if (::getuid() != 0) GTEST_SKIP() << "a second user needs root to become it";
  Listener listener;
  ASSERT_GE(listener.fd, 0);
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(done[1]);
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) _exit(2);
    const int s = connectTo(listener.address);
    if (s < 0) _exit(3);
    char byte;
    (void)::read(done[0], &byte, 1);  // stays connected until the parent has looked
    _exit(0);
  }
  ::close(done[0]);
  const int served = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(served, 0);
  EXPECT_EQ(PeerOwner::tcpPeerUidByNetlink(served), 65534u);
  EXPECT_EQ(PeerOwner::tcpPeerUidByProc(served), 65534u);
  EXPECT_FALSE(PeerOwner::sameUser(served));
  ::close(done[1]);
  ::close(served);
  int status = -1;
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
