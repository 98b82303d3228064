#include "Agent/Account/QorAccount.h"

#include "Agent/Account/QorBackend.h"
#include "Platform/Keychain/SecretStore.h"
#include "Platform/Log.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/UserDefaults.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString kSessionKey = QStringLiteral("qor.account.session");

QPointer<QorAccount> gInstalled;

std::optional<QorAccountSession> decodeSession(const QByteArray& data) {
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  if (!doc.isObject()) return std::nullopt;
  try {
    return QorAccountSession::fromJson(JsonReader(doc.object()));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

// A reply that says the refresh token itself is no good, as opposed to the
// backend or the network having trouble.
bool isRejection(const QorBackend::CallError& e) {
  return !e.transport && e.status >= 400 && e.status <= 499 && e.status != 408 && e.status != 429;
}

}  // namespace

std::atomic<bool> QorAccount::signedIn_{false};

QorAccount& QorAccount::shared() {
  if (!gInstalled) gInstalled = new QorAccount(Options{}, QCoreApplication::instance());
  return *gInstalled;
}

void QorAccount::setShared(QorAccount* account) { gInstalled = account; }

QorAccount::QorAccount(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      store_(options_.store ? options_.store : &SecretStore::standard()) {
  signInTimer_.setSingleShot(true);
  connect(&signInTimer_, &QTimer::timeout, this, &QorAccount::onSignInTimeout);
  NotificationHub::shared().addObserver(QorBackend::kAddressChangedNotice, this,
                                        [this](const QVariant&) { followBackendAddress(); });
  loadStored();
}

QorAccount::~QorAccount() = default;

QCoro::Task<> QorAccount::loadStored() {
  QPointer<QorAccount> self(this);
  std::optional<QByteArray> data = co_await store_->read(kSessionKey);
  if (!self) co_return;
  std::optional<Session> stored = data ? decodeSession(*data) : std::nullopt;

  // A session an older build kept in the plain user defaults moves into the
  // secret store; a value that does not decode is left alone.
  UserDefaults& defaults = UserDefaults::standard();
  if (!stored && defaults.contains(kSessionKey)) {
    stored = decodeSession(defaults.data(kSessionKey));
    if (stored) {
      const bool moved = co_await store_->write(kSessionKey, defaults.data(kSessionKey));
      if (!self) co_return;
      if (moved) defaults.remove(kSessionKey);
    }
  }

  if (stored && !session_) {
    session_ = stored;
    signedIn_ = true;
    QorAnalytics::identify(stored->userId);
    emit sessionChanged();
  }
  loading_ = false;
  emit loadFinished();
}

QCoro::Task<> QorAccount::loaded() {
  if (loading_) co_await qCoro(this, &QorAccount::loadFinished);
}

void QorAccount::setSession(std::optional<Session> session) {
  session_ = std::move(session);
  signedIn_ = session_.has_value();
  if (session_)
    store_->write(kSessionKey, QJsonDocument(session_->toJson()).toJson(QJsonDocument::Compact));
  else
    store_->remove(kSessionKey);
  emit sessionChanged();
}

void QorAccount::setBusy(bool busy) {
  if (isBusy_ == busy) return;
  isBusy_ = busy;
  emit isBusyChanged();
}

void QorAccount::setLastError(std::optional<QString> error) {
  if (lastError_ == error) return;
  lastError_ = std::move(error);
  emit lastErrorChanged();
}

void QorAccount::signOut() { setSession(std::nullopt); }

void QorAccount::followBackendAddress() {
  if (!lastError_ || !QorBackend::hasAddress()) return;
  if (*lastError_ == QorBackend::noAddressText(UserDefaults::standard().filePath()))
    setLastError(std::nullopt);
}

QCoro::Task<std::optional<QString>> QorAccount::freshAccessToken() {
  QPointer<QorAccount> self(this);
  co_await loaded();
  if (!self || !session_) co_return std::nullopt;
  // Tokens are returned as fresh optionals: QCoro moves from an lvalue of
  // another type handed to co_return, which would empty the session's token.
  if (session_->expiresAt > QDateTime::currentDateTimeUtc())
    co_return std::optional<QString>(session_->accessToken);

  if (refreshing_)
    co_await qCoro(this, &QorAccount::refreshFinished);
  else
    co_await refresh();
  if (!self || !session_ || session_->expiresAt <= QDateTime::currentDateTimeUtc())
    co_return std::nullopt;
  co_return std::optional<QString>(session_->accessToken);
}

QCoro::Task<> QorAccount::refresh() {
  QPointer<QorAccount> self(this);
  refreshing_ = true;
  const QString refreshToken = session_->refreshToken;
  try {
    // Arguments are built before the co_await: g++ 12 rejects string
    // literals inside an awaited expression.
    QString path = QStringLiteral("/auth/v1/token?grant_type=refresh_token");
    QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    const QJsonObject reply = co_await QorBackend::call(std::move(path), std::move(body));
    if (self) adoptSession(reply);
  } catch (const QorBackend::CallError& e) {
    if (self && isRejection(e) && session_ && session_->refreshToken == refreshToken) {
      Log::line(QStringLiteral("account"),
                QStringLiteral("refresh refused (%1); signed out").arg(e.status));
      signOut();
    } else if (self) {
      Log::line(QStringLiteral("account"),
                QStringLiteral("refresh failed (%1); session kept").arg(e.status));
    }
  }
  if (!self) co_return;
  refreshing_ = false;
  emit refreshFinished();
}

void QorAccount::adoptSession(const QJsonObject& reply) {
  std::optional<Session> adopted = Session::fromTokenReply(reply, QDateTime::currentDateTimeUtc());
  if (!adopted) throw QorBackend::CallError(200, false, QStringLiteral("Malformed auth response"));
  setSession(std::move(adopted));
}

QJsonObject QorAccount::jwtClaims(const QString& token) {
  const QStringList segments = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (segments.size() < 2) return {};
  QByteArray payload = segments.at(1).toLatin1();
  payload.replace('-', '+').replace('_', '/');
  while (payload.size() % 4 != 0) payload.append('=');
  const auto decoded =
      QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
  return doc.isObject() ? doc.object() : QJsonObject{};
}
