#include "Platform/Telemetry/QorAnalytics.h"

#include "Platform/HostedCall.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QUuid>

namespace QorAnalytics {

namespace {

const QString kOptOut = QStringLiteral("qor.analyticsOptOut");
const QString kAnonymousId = QStringLiteral("qor.analytics.anonymousId");

QString setting(const char* env, const QString& key) {
  const QString fromEnv = qEnvironmentVariable(env).trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  return UserDefaults::standard().string(key).trimmed();
}

bool isAcceptableEndpoint(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  if (url.scheme() != u"http") return false;
  if (url.host() == u"localhost") return true;
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// The configured client; lives on the main thread.
class Client : public QObject {
 public:
  Client(QUrl endpoint, QString key) : endpoint_(std::move(endpoint)), key_(std::move(key)) {
    UserDefaults& defaults = UserDefaults::standard();
    anonymousId_ = defaults.string(kAnonymousId);
    if (anonymousId_.isEmpty()) {
      anonymousId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
      defaults.setString(kAnonymousId, anonymousId_);
    }
  }

  void capture(const QString& event, const QVariantMap& properties) {
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("capture")},
                     {QStringLiteral("api_key"), key_},
                     {QStringLiteral("event"), event},
                     {QStringLiteral("distinct_id"), distinctId()},
                     {QStringLiteral("properties"), QJsonObject::fromVariantMap(properties)},
                     {QStringLiteral("timestamp"), nowIso()}});
  }

  void identify(const QString& userId) {
    const QString previous = distinctId();
    userId_ = userId;
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("identify")},
                     {QStringLiteral("api_key"), key_},
                     {QStringLiteral("distinct_id"), userId},
                     {QStringLiteral("previous_id"), previous},
                     {QStringLiteral("timestamp"), nowIso()}});
  }

 private:
  QString distinctId() const { return userId_.isEmpty() ? anonymousId_ : userId_; }

  // One POST on the hosted calls' manager; its answer is not looked at.
  void send(const QJsonObject& body) {
    HostedCall::Call call;
    call.url = endpoint_;
    call.contentType = "application/json";
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    call.transferTimeout = kTimeout;
    call.deadline = kTimeout;
    call.service = QStringLiteral("the analytics service");
    // No redirect is followed: the body carries the project key, and a 307
    // would send it on to wherever the answer points.
    (void)post(std::move(call));
  }

  static QCoro::Task<> post(HostedCall::Call call) {
    (void)co_await HostedCall::send(std::move(call));
  }

  static constexpr std::chrono::milliseconds kTimeout{10000};
  QUrl endpoint_;
  QString key_;
  QString anonymousId_;
  QString userId_;
};

QMutex gMutex;             // guards gClient
QPointer<Client> gClient;  // set once by setup()
bool gSetupDone = false;   // guarded by gMutex

// Runs `work` with the client on the main thread; nothing when unconfigured.
template <class Work>
void withClient(Work work) {
  QPointer<Client> client;
  {
    QMutexLocker lock(&gMutex);
    client = gClient;
  }
  if (!client) return;
  if (QThread::currentThread() == client->thread()) {
    work(*client);
    return;
  }
  QMetaObject::invokeMethod(
      client.data(),
      [client, work] {
        if (client) work(*client);
      },
      Qt::QueuedConnection);
}

QString orUnknown(const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; }

// The build identifier the application sets as the property "qorBuild" of
// the application object.
QString buildValue() {
  const QVariant v = qApp ? qApp->property("qorBuild") : QVariant();
  return orUnknown(v.typeId() == QMetaType::QString ? v.toString() : QString());
}

}  // namespace

bool isOptedOut() { return UserDefaults::standard().boolValue(kOptOut, false); }

bool isConfigured() {
  QMutexLocker lock(&gMutex);
  return !gClient.isNull();
}

void setup() {
  {
    QMutexLocker lock(&gMutex);
    if (gSetupDone) return;
    gSetupDone = true;
  }
  if (isOptedOut()) return;
  const QUrl endpoint(setting("QOR_ANALYTICS_URL", QStringLiteral("qor.analytics.url")));
  const QString key = setting("QOR_ANALYTICS_KEY", QStringLiteral("qor.analytics.key"));
  if (key.isEmpty() || endpoint.isEmpty()) return;  // nothing leaves the machine
  if (!isAcceptableEndpoint(endpoint)) {
    Log::line(QStringLiteral("analytics"),
              QStringLiteral("endpoint is neither HTTPS nor loopback; analytics stay off"));
    return;
  }
  {
    QMutexLocker lock(&gMutex);
    gClient = new Client(endpoint, key);
    if (qApp) gClient->setParent(qApp);
  }
  // The application's version strings, as the application set them.
  QVariantMap properties{
      {QStringLiteral("version"), orUnknown(QCoreApplication::applicationVersion())},
      {QStringLiteral("build"), buildValue()}};
  if (!isOptedOut()) capture(QStringLiteral("app_launched"), properties);
}

void capture(const QString& event, const QVariantMap& properties) {
  if (isOptedOut()) return;
  withClient([event, properties](Client& c) { c.capture(event, properties); });
}

void identify(const QString& userId) {
  if (userId.isEmpty() || isOptedOut()) return;
  withClient([userId](Client& c) { c.identify(userId); });
}

namespace testing {
void reset() {
  QMutexLocker lock(&gMutex);
  if (gClient) gClient->deleteLater();
  gClient = nullptr;
  gSetupDone = false;
}
}  // namespace testing

}  // namespace QorAnalytics
