#include "Engine/Hosted/HostedRoutes.h"

#include <QNetworkReply>

namespace HostedRoutes {

namespace {

Port& current() {
  static Port port;
  return port;
}

}  // namespace

void install(Port port) { current() = std::move(port); }

bool installed() { return static_cast<bool>(current().route); }

QCoro::Task<Route> route(Service service) {
  // A copy: the port may be replaced while a route is being built.
  const std::function<QCoro::Task<Route>(Service)> source = current().route;
  if (!source) throw SignedOut(QStringLiteral("Sign in to use qor (Settings, account section)."));
  QCoro::Task<Route> asking = source(service);
  co_return co_await std::move(asking);
}

void absorb(const QNetworkReply& reply) {
  if (current().absorb) current().absorb(reply);
}

}  // namespace HostedRoutes
