#pragma once
// The hosted backend: where it is, the key every request carries, and the one
// REST helper of the account. Deployment settings, read at each use:
//
//   user default          environment override     meaning
//   "qor.backend.url"     QOR_BACKEND_URL          base URL; backend paths are appended
//   "qor.backend.anonKey" QOR_BACKEND_ANON_KEY     anonymous-access key ("apikey" header)
//   "qor.web.url"         QOR_WEB_URL              product web site with the sign-in
//                                                  callback page; its origin is the only
//                                                  one the sign-in listener answers to
//
// An environment value wins over the user default. An empty base URL, or one
// with no host, leaves the backend unconfigured: requests fail as
// unreachable and sign-in is refused before a browser opens. The key set in
// Settings is a secret: it lives in the SecretStore under kAnonKeySecret
// (loadStoredKey() reads it at launch, storeKey() writes it), and it wins
// over a key still written in the clear in the user defaults.

#include "Platform/HostedCall.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace QorBackend {

QUrl prodURL();
QString anonKey();
QUrl webURL();

inline const QString kURLKey = QStringLiteral("qor.backend.url");
inline const QString kAnonKeyKey = QStringLiteral("qor.backend.anonKey");
inline const QString kAnonKeySecret = QStringLiteral("qor.backend.anonKey");

// Whether prodURL() names a host requests can reach.
bool hasAddress();
// Posted on the NotificationHub when the address in the user defaults has
// been set, changed or removed (Settings), so that what was said about the
// old address is said again.
inline const QString kAddressChangedNotice = QStringLiteral("qor.backendAddressChanged");
// Why nothing can reach the backend, naming the places to set its address
// (`settingsFile`, the user defaults' file).
QString noAddressText(const QString& settingsFile);

// Reads the key kept in the SecretStore into memory (none when it holds
// none or cannot be read). Main thread.
QCoro::Task<void> loadStoredKey();
// Keeps `key` in the SecretStore (empty: removes it) and drops a key kept in
// the clear in the user defaults; false when the store refused it, and then
// nothing changed. Main thread.
QCoro::Task<bool> storeKey(QString key);
// Whether a key is kept in the SecretStore (as last read or written).
bool hasStoredKey();

// The base URL followed by `path` ("/functions/v1/qor-ai", or
// "/auth/v1/token?grant_type=refresh_token" with its query kept).
QUrl endpoint(const QString& path);

// The network access manager of the hosted clients (HostedCall's).
QNetworkAccessManager& network();

using ReplyPtr = HostedCall::ReplyPtr;

// Time-out of `call` (20 s); tests shorten it.
std::chrono::milliseconds callTimeout();
void setCallTimeout(std::chrono::milliseconds timeout);

// Failure of `call`. `status` is the HTTP status, 0 when the request got no
// HTTP response (`transport` then tells that the network failed, not the server).
struct CallError : std::exception {
  CallError(int status, bool transport, QString message);
  int status;
  bool transport;
  QString message;
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QByteArray utf8_;
};

// One JSON POST to the backend with "apikey" and "Authorization: Bearer"
// (the user's token, or the anonymous key when `bearer` is absent); time-out
// 20 s. It is a HostedCall: the JSON cap, an overall deadline, and no
// redirect followed (a 3xx is a status like any other, so the token and the
// key reach the backend's own address only). A 2xx reply gives its object
// (or the first object of a non-empty array of objects, else an empty
// object); other statuses fail with the reply's "msg", "error" or "message"
// text, cleaned (HostedCall::cleanText), else "Request failed (<status>)";
// no answer, a limit or a cut body fail with HostedCall's sentence as a
// transport failure.
QCoro::Task<QJsonObject> call(QString path, QJsonObject body,
                              std::optional<QString> bearer = std::nullopt);

}  // namespace QorBackend
