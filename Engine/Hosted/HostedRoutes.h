#pragma once
// The one port through which Engine's clients of hosted services find their
// routes. The agent layer owns the account and the backend; the application
// installs a port that answers each service with its endpoint and headers
// (the signed-in user's token, the backend's key, the run token) and takes
// back the replies that may carry a new run token. No Engine client knows
// the backend.
//
// Without a port, and when the port finds nobody signed in, route() throws
// SignedOut; each client turns it into its own sign-in text, before anything
// is sent. Other failures of the port pass through unchanged.
//
// install() and the calls run on the main thread.

#include "Platform/HostedCall.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

class QNetworkReply;

namespace HostedRoutes {

enum class Service {
  scribe,   // diarising speech to text
  whisper,  // speech to text with the language
  audio,    // sound generation, isolation, re-voicing and cloning
  video,    // scene, animated-still and transition renders
  mask,     // subject tracking by words (JSON, no run token)
  // Shot maps of and questions about a video (JSON, no run token).
  understanding,
  // Reference videos found by words (JSON, no run token).
  referenceSearch,
};

struct Route {
  QUrl url;
  QMap<QString, QString> headers;  // set on the request as given
};

// Nobody is signed in (or no port is installed).
class SignedOut : public std::exception {
 public:
  explicit SignedOut(QString message) : message_(std::move(message)), bytes_(message_.toUtf8()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return bytes_.constData(); }

 private:
  QString message_;
  QByteArray bytes_;
};

struct Port {
  std::function<QCoro::Task<Route>(Service)> route;
  // Hands a reply of the service to the backend's bookkeeping (the run token
  // it may carry). Optional.
  std::function<void(const QNetworkReply&)> absorb{};
};

// Installs the port; an empty one (no route) removes it.
void install(Port port);
bool installed();

QCoro::Task<Route> route(Service service);

// Passes `reply` to the port's absorb; nothing without one.
void absorb(const QNetworkReply& reply);

// A JSON POST of `body` to `route` as one HostedCall: the route's headers
// (but its "Content-Type": the call sets its own), its head absorbed.
HostedCall::Call jsonCall(const Route& route, const QJsonObject& body);

}  // namespace HostedRoutes
