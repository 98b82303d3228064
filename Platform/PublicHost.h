#pragma once
// Whether a link's host is out on the internet: every address it resolves
// to must be public, so a link can never make us fetch from or send to this
// computer or a private network. The library's downloads, the reference
// fetcher and the upload of the hosted tracker judge their hosts here.
//
// Thread contract: `refusal` may be awaited on any thread with an event
// loop; the name lookup runs on a worker thread. `isPublicAddress` is pure.

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <optional>

namespace PublicHost {

struct Refusal {
  enum class Kind { unresolved, privateAddress };
  Kind kind;
  QString detail;  // the resolver's error text for `unresolved`, else ""
};

// Why the host of `url` may not be reached, or nothing when every address
// it resolves to is public. A literal address is judged as it stands.
QCoro::Task<std::optional<Refusal>> refusal(QUrl url);

// False for loopback, link-local, private, shared, unique-local, multicast,
// reserved and unspecified addresses (IPv4, IPv6 and IPv4-mapped IPv6).
bool isPublicAddress(const QHostAddress& address);

}  // namespace PublicHost
