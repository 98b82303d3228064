#include "support/UnderstandingStandIn.h"

const QString UnderstandingStandIn::kRoute = QStringLiteral("/functions/v1/qor-understand");
const QString UnderstandingStandIn::kSearchRoute =
    QStringLiteral("/functions/v1/qor-reference-search");
const QString UnderstandingStandIn::kUploadPath = QStringLiteral("/understand-upload");

UnderstandingStandIn::UnderstandingStandIn(StandInBackend& backend) : backend_(backend) {
  backend_.setHandler(kRoute, [this](const StandInBackend::Request& r) { return answer(r); });
  backend_.setHandler(kSearchRoute, [this](const StandInBackend::Request& r) { return search(r); });
  backend_.setHandler(kUploadPath, [](const StandInBackend::Request&) {
    return StandInBackend::Reply::text(200, QByteArray());
  });
}

void UnderstandingStandIn::enqueue(const QString& route, StandInBackend::Reply reply) {
  queued_[route].enqueue(std::move(reply));
}

HostedRoutes::Port UnderstandingStandIn::port(const bool* signedIn) const {
  const QUrl base = backend_.url();
  HostedRoutes::Port p;
  p.route = [base, signedIn](HostedRoutes::Service service) -> QCoro::Task<HostedRoutes::Route> {
    if (signedIn && !*signedIn)
      throw HostedRoutes::SignedOut(
          QStringLiteral("Sign in to use qor (Settings, account section)."));
    HostedRoutes::Route r;
    r.url = base.resolved(
        QUrl(service == HostedRoutes::Service::referenceSearch ? kSearchRoute : kRoute));
    r.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer token-1")},
                 {QStringLiteral("apikey"), StandInBackend::anonKey()},
                 {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    co_return r;
  };
  return p;
}

bool UnderstandingStandIn::isStandIn(const QUrl& url) const {
  const QUrl own = backend_.url();
  return url.scheme() == own.scheme() && url.host() == own.host() && url.port() == own.port();
}

QList<StandInBackend::Request> UnderstandingStandIn::requests() const {
  return backend_.requests(kRoute);
}
QList<StandInBackend::Request> UnderstandingStandIn::uploads() const {
  return backend_.requests(kUploadPath);
}
QList<StandInBackend::Request> UnderstandingStandIn::searches() const {
  return backend_.requests(kSearchRoute);
}

StandInBackend::Reply UnderstandingStandIn::notConfigured() {
  return StandInBackend::Reply::json(
      503, QJsonObject{{QStringLiteral("error"), QStringLiteral("not_configured")}});
}

StandInBackend::Reply UnderstandingStandIn::answer(const StandInBackend::Request& request) {
  if (!queued_.value(kRoute).isEmpty()) return queued_[kRoute].dequeue();
  using Reply = StandInBackend::Reply;
  const QJsonObject body = request.json();
  const QJsonObject source = body.value(QStringLiteral("source")).toObject();
  if (source.contains(QStringLiteral("file")) && asksForUpload)
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("upload")},
                                        {QStringLiteral("uploadUrl"),
                                         backend_.url().resolved(QUrl(kUploadPath)).toString()},
                                        {QStringLiteral("file"), QStringLiteral("up-1")}});
  if (body.value(QStringLiteral("mode")).toString() == QLatin1String("watch"))
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("done")},
                                        {QStringLiteral("assessment"), assessment},
                                        {QStringLiteral("cached"), cached}});
  return Reply::json(
      200, QJsonObject{{QStringLiteral("shotMap"), shotMap}, {QStringLiteral("cached"), cached}});
}

StandInBackend::Reply UnderstandingStandIn::search(const StandInBackend::Request&) {
  if (!queued_.value(kSearchRoute).isEmpty()) return queued_[kSearchRoute].dequeue();
  return StandInBackend::Reply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("g-1")},
                                                      {QStringLiteral("results"), results}});
}
