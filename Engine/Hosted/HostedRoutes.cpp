#include "Engine/Hosted/HostedRoutes.h"

#include <QJsonDocument>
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

HostedCall::Call jsonCall(const Route& route, const QJsonObject& body) {
  HostedCall::Call call;
  call.url = route.url;
  for (auto it = route.headers.cbegin(); it != route.headers.cend(); ++it)
    if (it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) != 0)
      call.headers.insert(it.key(), it.value());
  call.contentType = "application/json";
  call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  call.onHead = [](const QNetworkReply& reply) { absorb(reply); };
  return call;
}

}  // namespace HostedRoutes
