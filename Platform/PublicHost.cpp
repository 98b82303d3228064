#include "Platform/PublicHost.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QHostInfo>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>

namespace PublicHost {

QCoro::Task<std::optional<Refusal>> refusal(QUrl url) {
  const QString host = url.host();
  QList<QHostAddress> addresses;
  if (QHostAddress literal; literal.setAddress(host)) {
    addresses = {literal};
  } else {
    auto lookup = Workers::fileWalks().run([host] { return QHostInfo::fromName(host); });
    const QHostInfo info = co_await lookup;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
      co_return Refusal{Refusal::Kind::unresolved, info.errorString()};
    addresses = info.addresses();
  }
  for (const QHostAddress& a : addresses)
    if (!isPublicAddress(a)) co_return Refusal{Refusal::Kind::privateAddress, QString()};
  co_return std::nullopt;
}

bool isPublicAddress(const QHostAddress& given) {
  QHostAddress a = given;
  bool mapped = false;
  const quint32 v4 = a.toIPv4Address(&mapped);
  if (mapped) a = QHostAddress(v4);
  if (a.isNull() || a.isLoopback() || a.isLinkLocal() || a.isMulticast() || a.isBroadcast() ||
      a.isSiteLocal() || a.isUniqueLocalUnicast())
    return false;
  if (a.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 ip = a.toIPv4Address();
    const auto in = [ip](quint32 net, int bits) {
      return (ip >> (32 - bits)) == (net >> (32 - bits));
    };
    if (in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) ||
        in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xC0000000, 24) ||
        in(0xC6120000, 15) || in(0xE0000000, 4) || in(0xF0000000, 4))
      return false;
    return true;
  }
  if (a == QHostAddress::AnyIPv6) return false;
  return a.isGlobal();
}

}  // namespace PublicHost
