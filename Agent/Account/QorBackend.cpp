#include "Agent/Account/QorBackend.h"

#include "Platform/Keychain/SecretStore.h"
#include "Platform/UserDefaults.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

namespace QorBackend {

namespace {

QString setting(const char* env, const QString& key) {
  const QString fromEnv = qEnvironmentVariable(env).trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  return UserDefaults::standard().string(key).trimmed();
}

std::chrono::milliseconds gCallTimeout{20000};
// A whole call, head and body; the time-out above only watches for silence.
constexpr std::chrono::milliseconds kCallDeadline{120000};

// The SecretStore's key, in memory; main thread.
QString& storedKey() {
  static QString key;
  return key;
}

QString textOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

}  // namespace

QUrl prodURL() { return QUrl(setting("QOR_BACKEND_URL", kURLKey)); }

QString anonKey() {
  const QString fromEnv = qEnvironmentVariable("QOR_BACKEND_ANON_KEY").trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  if (!storedKey().isEmpty()) return storedKey();
  return UserDefaults::standard().string(kAnonKeyKey).trimmed();
}

bool hasAddress() {
  const QUrl url = prodURL();
  return url.isValid() && !url.host().isEmpty();
}

QString noAddressText(const QString& settingsFile) {
  return QStringLiteral(
             "No backend address is set, so qor can't reach the agent. Set it in Settings › "
             "backend, start qor with QOR_BACKEND_URL set to your backend's address, or set "
             "\"qor.backend.url\" in %1.")
      .arg(settingsFile);
}

QCoro::Task<void> loadStoredKey() {
  auto reading = SecretStore::standard().read(kAnonKeySecret);
  const std::optional<QByteArray> value = co_await reading;
  storedKey() = value ? QString::fromUtf8(*value).trimmed() : QString();
}

QCoro::Task<bool> storeKey(QString key) {
  key = key.trimmed();
  bool stored = false;
  if (key.isEmpty()) {
    auto removing = SecretStore::standard().remove(kAnonKeySecret);
    stored = co_await removing;
  } else {
    auto writing = SecretStore::standard().write(kAnonKeySecret, key.toUtf8());
    stored = co_await writing;
  }
  if (!stored) co_return false;
  storedKey() = key;
  UserDefaults::standard().remove(kAnonKeyKey);
  co_return true;
}

bool hasStoredKey() { return !storedKey().isEmpty(); }

QUrl webURL() { return QUrl(setting("QOR_WEB_URL", QStringLiteral("qor.web.url"))); }

QUrl endpoint(const QString& path) {
  QString base = prodURL().toString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + path);
}

QNetworkAccessManager& network() { return HostedCall::network(); }

std::chrono::milliseconds callTimeout() { return gCallTimeout; }

void setCallTimeout(std::chrono::milliseconds timeout) { gCallTimeout = timeout; }

CallError::CallError(int s, bool t, QString m)
    : status(s), transport(t), message(std::move(m)), utf8_(message.toUtf8()) {}

QCoro::Task<QJsonObject> call(QString path, QJsonObject body, std::optional<QString> bearer) {
  HostedCall::Call request;
  request.url = endpoint(path);
  request.headers.insert(QStringLiteral("apikey"), anonKey());
  request.headers.insert(QStringLiteral("Authorization"),
                         QStringLiteral("Bearer ") + bearer.value_or(anonKey()));
  request.contentType = "application/json";
  request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  request.kind = HostedCall::Kind::json;
  request.deadline = kCallDeadline;
  request.transferTimeout = gCallTimeout;
  request.service = QStringLiteral("the backend");
  // Within the JSON cap and the deadline; a refusal's text is in the head
  // of its body. No redirect is followed: the token and the key go to the
  // backend's own address only.
  const Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(request));
  if (!sent.ok()) throw CallError(0, true, sent.error().reason);
  const HostedCall::Reply& reply = *sent;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);

  if (reply.ok()) {
    if (doc.isObject()) co_return doc.object();
    if (doc.isArray()) {
      const QJsonArray array = doc.array();
      const bool allObjects =
          !array.isEmpty() &&
          std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
      if (allObjects) co_return array.first().toObject();
    }
    co_return QJsonObject{};
  }
  // The service's words, cleaned as every hosted client's are.
  const QJsonObject o = doc.object();
  for (const char* key : {"msg", "error", "message"}) {
    const QString text = HostedCall::cleanText(textOf(o, key));
    if (!text.isEmpty()) throw CallError(reply.status, false, text);
  }
  throw CallError(reply.status, false, QStringLiteral("Request failed (%1)").arg(reply.status));
}

}  // namespace QorBackend
