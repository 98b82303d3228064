#include "Platform/PeerOwner.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace PeerOwner {

namespace {

// The two ends of a connection as the peer's socket sees them: its own
// address (our peer name) and its remote one (our socket name).
struct Ends {
  sockaddr_storage peer{};
  sockaddr_storage self{};
};

std::optional<Ends> endsOf(int fd) {
  Ends e;
  socklen_t peerLength = sizeof e.peer;
  socklen_t selfLength = sizeof e.self;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&e.peer), &peerLength) != 0) return {};
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&e.self), &selfLength) != 0) return {};
  const int family = e.peer.ss_family;
  if ((family != AF_INET && family != AF_INET6) || e.self.ss_family != family) return {};
  return e;
}

// States in which the kernel keeps the socket's owner: not TIME_WAIT and not
// a request still in its handshake (both report uid 0).
bool ownedState(unsigned state) {
  constexpr unsigned kTimeWait = 6;
  constexpr unsigned kNewSynRecv = 12;
  return state != kTimeWait && state != kNewSynRecv;
}

void fillAddress(const sockaddr_storage& from, __be16* port, __be32 address[4]) {
  if (from.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(from);
    *port = in.sin_port;
    address[0] = in.sin_addr.s_addr;
  } else {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(from);
    *port = in6.sin6_port;
    std::memcpy(address, &in6.sin6_addr, 16);
  }
}

enum class Lookup { found, absent, unavailable };

Lookup byNetlink(int fd, unsigned* uid) {
  const std::optional<Ends> ends = endsOf(fd);
  if (!ends) return Lookup::absent;
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return Lookup::unavailable;
  // A kernel that never answers must not hang the caller.
  timeval limit{1, 0};
  ::setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = 1;
  message.request.sdiag_family = __u8(ends->peer.ss_family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  // The peer's socket: its source is our peer, its destination is us.
  fillAddress(ends->peer, &message.request.id.idiag_sport, message.request.id.idiag_src);
  fillAddress(ends->self, &message.request.id.idiag_dport, message.request.id.idiag_dst);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != ssize_t(sizeof message)) {
    ::close(nl);
    return Lookup::unavailable;
  }
  alignas(nlmsghdr) char buffer[8192];
  const ssize_t got = ::recv(nl, buffer, sizeof buffer, 0);
  ::close(nl);
  if (got < 0) return Lookup::unavailable;
  for (size_t at = 0; at + sizeof(nlmsghdr) <= size_t(got);) {
    const auto* header = reinterpret_cast<const nlmsghdr*>(buffer + at);
    if (header->nlmsg_len < sizeof(nlmsghdr) || at + header->nlmsg_len > size_t(got)) break;
    at += NLMSG_ALIGN(header->nlmsg_len);
    if (header->nlmsg_type == NLMSG_ERROR) {
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
      // ENOENT: no such socket, or no TCP diagnostics in this kernel.
      // Anything else: this kernel can't tell.
      return header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT
                 ? Lookup::absent
                 : Lookup::unavailable;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
      continue;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (found->id.idiag_sport != message.request.id.idiag_sport ||
        found->id.idiag_dport != message.request.id.idiag_dport)
      continue;
    if (!ownedState(found->idiag_state)) return Lookup::absent;
    *uid = found->idiag_uid;
    return Lookup::found;
  }
  return Lookup::absent;
}

// An address and port as /proc/net/tcp{,6} prints them: each 32-bit word of
// the address as stored, in hexadecimal, and the port in host order.
QByteArray procText(const sockaddr_storage& at) {
  __be16 port = 0;
  __be32 address[4] = {};
  fillAddress(at, &port, address);
  const int words = at.ss_family == AF_INET ? 1 : 4;
  QByteArray text;
  char piece[16];
  for (int i = 0; i < words; ++i) {
    std::snprintf(piece, sizeof piece, "%08X", unsigned(address[i]));
    text += piece;
  }
  std::snprintf(piece, sizeof piece, ":%04X", unsigned(ntohs(port)));
  return text + piece;
}

}  // namespace

unsigned currentUid() { return ::getuid(); }

std::optional<unsigned> tcpPeerUidByNetlink(int fd) {
  unsigned uid = 0;
  if (byNetlink(fd, &uid) == Lookup::found) return uid;
  return std::nullopt;
}

std::optional<unsigned> tcpPeerUidByProc(int fd) {
  const std::optional<Ends> ends = endsOf(fd);
  if (!ends) return std::nullopt;
  QFile table(ends->peer.ss_family == AF_INET ? QStringLiteral("/proc/net/tcp")
                                              : QStringLiteral("/proc/net/tcp6"));
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray local = procText(ends->peer);
  const QByteArray remote = procText(ends->self);
  table.readLine();  // the heading
  while (!table.atEnd()) {
    // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
    const QList<QByteArray> fields = table.readLine().simplified().split(' ');
    if (fields.size() < 8 || fields[1] != local || fields[2] != remote) continue;
    bool stateRead = false;
    bool uidRead = false;
    const unsigned state = fields[3].toUInt(&stateRead, 16);
    const unsigned uid = fields[7].toUInt(&uidRead);
    if (!stateRead || !uidRead || !ownedState(state)) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

std::optional<unsigned> tcpPeerUid(int fd) {
  unsigned uid = 0;
  switch (byNetlink(fd, &uid)) {
    case Lookup::found:
      return uid;
    case Lookup::absent:  // also what a kernel without TCP diagnostics says
    case Lookup::unavailable:
      return tcpPeerUidByProc(fd);
  }
  return std::nullopt;
}

bool sameUser(int fd) {
  const std::optional<unsigned> uid = tcpPeerUid(fd);
  return uid && *uid == currentUid();
}

}  // namespace PeerOwner
