#include "Agent/Account/QorProxy.h"

#include "Agent/Account/ClientError.h"
#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorBackend.h"
#include "Platform/HostedCall.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>

namespace QorProxy {

namespace {

QMutex gRunTokenMutex;
std::optional<QString> gRunToken;  // guarded by gRunTokenMutex

void setRunToken(const QString& token) {
  QMutexLocker lock(&gRunTokenMutex);
  gRunToken = token;
}

QString identity(const QString& model) { return model; }

// The run report's time-out (silence) and the most its whole call takes.
constexpr std::chrono::milliseconds kReportTimeout{10'000};
constexpr std::chrono::milliseconds kReportDeadline{60'000};

// Token check and the two headers every route carries.
QCoro::Task<Route> baseRoute(QString path) {
  const std::optional<QString> token = co_await QorAccount::shared().freshAccessToken();
  if (!token)
    throw AnthropicClient::ClientError(
        QStringLiteral("Sign in to use qor (Settings, account section)."));
  Route route;
  route.url = QorBackend::endpoint(path);
  route.headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
  route.headers.insert(QStringLiteral("apikey"), QorBackend::anonKey());
  route.isProxied = true;
  route.mapModel = identity;
  co_return route;
}

}  // namespace

QCoro::Task<Route> messagesRoute() {
  Route route = co_await baseRoute(QStringLiteral("/functions/v1/qor-ai"));
  route.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  if (const auto run = runToken()) route.headers.insert(QStringLiteral("x-qor-run"), *run);
  if (QorAnalytics::isOptedOut())
    route.headers.insert(QStringLiteral("x-qor-no-trace"), QStringLiteral("1"));
  co_return route;
}

QCoro::Task<Route> scribeRoute() { return baseRoute(QStringLiteral("/functions/v1/qor-scribe")); }

QCoro::Task<Route> whisperRoute() { return baseRoute(QStringLiteral("/functions/v1/qor-whisper")); }

QCoro::Task<Route> audioRoute() {
  Route route = co_await baseRoute(QStringLiteral("/functions/v1/qor-audio"));
  if (const auto run = runToken()) route.headers.insert(QStringLiteral("x-qor-run"), *run);
  co_return route;
}

// The video route carries no run token.
QCoro::Task<Route> videoRoute() {
  Route route = co_await baseRoute(QStringLiteral("/functions/v1/qor-video"));
  route.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  co_return route;
}

// The mask route: JSON bodies, no run token.
QCoro::Task<Route> maskRoute() {
  Route route = co_await baseRoute(QStringLiteral("/functions/v1/qor-mask"));
  route.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  co_return route;
}

// The understanding and reference-search routes: JSON bodies, no run token.
QCoro::Task<Route> understandingRoute() {
  Route route = co_await baseRoute(QStringLiteral("/functions/v1/qor-understand"));
  route.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  co_return route;
}

QCoro::Task<Route> referenceSearchRoute() {
  Route route = co_await baseRoute(QStringLiteral("/functions/v1/qor-reference-search"));
  route.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  co_return route;
}

HostedRoutes::Port hostedPort() {
  HostedRoutes::Port port;
  port.route = [](HostedRoutes::Service service) -> QCoro::Task<HostedRoutes::Route> {
    Route route;
    try {
      switch (service) {
        case HostedRoutes::Service::scribe:
          route = co_await scribeRoute();
          break;
        case HostedRoutes::Service::whisper:
          route = co_await whisperRoute();
          break;
        case HostedRoutes::Service::audio:
          route = co_await audioRoute();
          break;
        case HostedRoutes::Service::video:
          route = co_await videoRoute();
          break;
        case HostedRoutes::Service::mask:
          route = co_await maskRoute();
          break;
        case HostedRoutes::Service::understanding:
          route = co_await understandingRoute();
          break;
        case HostedRoutes::Service::referenceSearch:
          route = co_await referenceSearchRoute();
          break;
      }
    } catch (const AnthropicClient::ClientError& signedOut) {
      // The only failure of a route builder: nobody is signed in.
      throw HostedRoutes::SignedOut(signedOut.message);
    }
    co_return HostedRoutes::Route{route.url, route.headers};
  };
  port.absorb = [](const QNetworkReply& reply) { absorb(reply); };
  return port;
}

std::optional<QString> runToken() {
  QMutexLocker lock(&gRunTokenMutex);
  return gRunToken;
}

void clearRunToken() {
  QMutexLocker lock(&gRunTokenMutex);
  gRunToken.reset();
}

void absorb(const QNetworkReply& reply) {
  if (reply.hasRawHeader("x-qor-run")) {
    const QString token = QString::fromUtf8(reply.rawHeader("x-qor-run"));
    setRunToken(token);
    CrashSentry::runStarted(token);
  }
  CrashSentry::runStepped();
}

QCoro::Task<> reportRunEnd(QString outcome, qint64 durationMs, qint64 steps,
                           std::optional<QString> token) {
  if (!token) {
    CrashSentry::runEnded();
    token = runToken();
    if (!token) co_return;
  }
  const std::optional<QString> access = co_await QorAccount::shared().freshAccessToken();
  if (!access) co_return;

  HostedCall::Call report;
  report.url = QorBackend::endpoint(QStringLiteral("/functions/v1/qor-ai"));
  report.headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *access);
  report.headers.insert(QStringLiteral("apikey"), QorBackend::anonKey());
  report.headers.insert(QStringLiteral("x-qor-run"), *token);
  report.contentType = "application/json";
  report.transferTimeout = kReportTimeout;
  report.deadline = kReportDeadline;
  report.service = QStringLiteral("the backend");
  const QJsonObject body{
      {QStringLiteral("qor_run_end"), QJsonObject{{QStringLiteral("outcome"), outcome},
                                                  {QStringLiteral("duration_ms"), durationMs},
                                                  {QStringLiteral("steps"), steps}}}};
  report.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  // The answer and any failure are not looked at; the reply is read within
  // the JSON cap and no redirect takes the token elsewhere.
  const Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(report));
  (void)sent;
}

}  // namespace QorProxy
