#pragma once
// Who is at the other end of a loopback TCP connection. A Unix-domain socket
// tells its peer's uid (SO_PEERCRED); TCP does not, so on a machine shared
// with other users any of them can reach a listener on 127.0.0.1. The kernel
// still knows the owner of the peer's socket: the connection's two ends
// (the peer's address and port, ours) name that socket, and the kernel's
// socket diagnostics (NETLINK_SOCK_DIAG) answer with its uid. Where netlink
// can't be used, /proc/net/tcp and /proc/net/tcp6 give the same answer.
//
// Fails closed: a peer whose socket is gone, or in a state that keeps no
// owner (TIME_WAIT, a half-open handshake), has no uid, and sameUser() is
// false for it. Only connections inside this machine's loopback can be
// resolved; a remote peer has no uid either.
//
// Thread contract: none of these keep state; any thread may call them.
// Each call is one short netlink exchange (or one read of a /proc table).

#include <optional>

namespace PeerOwner {

// The real uid of this process.
unsigned currentUid();

// The uid owning the peer socket of the connected TCP socket `fd`, through
// the kernel's socket diagnostics, else /proc; nullopt when none is found.
std::optional<unsigned> tcpPeerUid(int fd);

// The same lookups, one road each (tests compare them).
std::optional<unsigned> tcpPeerUidByNetlink(int fd);
std::optional<unsigned> tcpPeerUidByProc(int fd);

// True when the peer of `fd` belongs to this process's user.
bool sameUser(int fd);

}  // namespace PeerOwner
