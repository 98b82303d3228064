#include "support/AgentTestSupport.h"

#include "support/TestSupport.h"

#include <QCoroTask>
#include <QJsonDocument>

namespace AgentTestSupport {

TestAccount::TestAccount(std::optional<QorAccountSession> s, QorAccountOptions options) {
  static int serial = 0;
  const QString path =
      TestSupport::sandboxRoot() + QStringLiteral("/secrets-%1.json").arg(++serial);
  store_ = std::make_unique<SecretStore>(SecretStore::Backend::File, path);
  if (s)
    QCoro::waitFor(
        store_->write(QStringLiteral("qor.account.session"), QJsonDocument(s->toJson()).toJson()));
  options.store = store_.get();
  account_ = std::make_unique<QorAccount>(std::move(options));
  QorAccount::setShared(account_.get());
}

TestAccount::~TestAccount() { QorAccount::setShared(nullptr); }

std::optional<QorAccountSession> TestAccount::storedSession() {
  const std::optional<QByteArray> data =
      QCoro::waitFor(store_->read(QStringLiteral("qor.account.session")));
  if (!data) return std::nullopt;
  return QorAccountSession::fromJson(JsonReader(QJsonDocument::fromJson(*data).object()));
}

QorAccountSession session(const QString& accessToken, const QDateTime& expiresAt,
                          const QString& refreshToken) {
  return {accessToken, refreshToken, QStringLiteral("user-1"), QStringLiteral("ada@example.org"),
          expiresAt};
}

AnthropicClient::Timing fastTiming(int silenceMs) {
  using ms = std::chrono::milliseconds;
  AnthropicClient::Timing t;
  t.streamTimeout = ms(10000);
  t.watchdogTick = ms(20);
  t.silenceLimit = ms(silenceMs);
  t.retryUnit = ms(20);
  t.retryJitter = ms(0);
  t.completeTimeout = ms(400);
  t.completeRetryWait = ms(40);
  return t;
}

}  // namespace AgentTestSupport
