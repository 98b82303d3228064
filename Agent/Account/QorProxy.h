#pragma once
// Authenticated routes to the backend's functions, the run token of the agent
// run in progress, and the report that closes a run.
//
// Every route carries "Authorization: Bearer <access token>" and "apikey".
// The model route adds "Content-Type: application/json", "x-qor-run" while a
// run token is held and "x-qor-no-trace: 1" while the user opted out of
// analytics; the audio route adds "x-qor-run" while a run token is held.
// Route builders fail with AnthropicClient::ClientError
// "Sign in to use qor (Settings, account section)." when nobody is signed in.

#include "Engine/Hosted/HostedRoutes.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkReply;

namespace QorProxy {

struct Route {
  QUrl url;
  QMap<QString, QString> headers;  // set on the request as given
  bool isProxied = true;           // the endpoint is our backend, not a provider's API
  std::function<QString(const QString&)> mapModel;  // identity for every route built here
};

QCoro::Task<Route> messagesRoute();  // "/functions/v1/qor-ai"
QCoro::Task<Route> scribeRoute();    // "/functions/v1/qor-scribe"
QCoro::Task<Route> whisperRoute();   // "/functions/v1/qor-whisper"
QCoro::Task<Route> audioRoute();     // "/functions/v1/qor-audio"
QCoro::Task<Route> videoRoute();     // "/functions/v1/qor-video", no run token
QCoro::Task<Route> maskRoute();      // "/functions/v1/qor-mask", no run token
// "/functions/v1/qor-understand" and "/functions/v1/qor-reference-search",
// no run token.
QCoro::Task<Route> understandingRoute();
QCoro::Task<Route> referenceSearchRoute();

// The hosted-routes port over these routes, for Engine's clients: each
// service maps to its route above, a signed-out route fails with
// HostedRoutes::SignedOut (the sign-in text), and absorb() is absorb below.
// The application installs it at start-up; tests of the real routes too.
HostedRoutes::Port hostedPort();

// The backend's token for the agent run in progress. Thread-safe.
std::optional<QString> runToken();
void clearRunToken();

// Takes "x-qor-run" from a backend response (keeping the earlier token when
// the header is absent) and counts one step of the pending run.
void absorb(const QNetworkReply& reply);

// Reports a run's end to the model function. With no `token`, the run loop's
// own run: the pending run is forgotten and the current run token used.
// Sends nothing without a token or without a signed-in user; never fails.
QCoro::Task<> reportRunEnd(QString outcome, qint64 durationMs, qint64 steps,
                           std::optional<QString> token = std::nullopt);

}  // namespace QorProxy
