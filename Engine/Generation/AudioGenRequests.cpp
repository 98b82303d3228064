#include "Engine/Generation/AudioGen.h"

#include "Engine/Hosted/HostedRoutes.h"
#include "Platform/Media/AudioSniff.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>

namespace AudioGen {

namespace {

constexpr int kTimeoutMs = 300000;
constexpr qsizetype kShortestSound = 1000;  // bytes; a body this long or shorter is empty
constexpr qint64 kBytesPerSecond = 16000;   // 128 kbit/s
// How often an open request looks at its caller's cancel.
constexpr std::chrono::milliseconds kCancelLook{20};

QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager;  // lives with the process
  return *manager;
}

struct DeleteLater {
  void operator()(QObject* o) const {
    if (o) o->deleteLater();
  }
};

QCoro::Task<HostedRoutes::Route> audioRoute() {
  try {
    co_return co_await HostedRoutes::route(HostedRoutes::Service::audio);
  } catch (const HostedRoutes::SignedOut&) {
    throw AudioError::notConfigured();
  }
}

QByteArray quoted(const QString& text) {
  QByteArray out;
  const QByteArray bytes = text.toUtf8();
  out.reserve(bytes.size());
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') continue;
    if (c == '"')
      out += "%22";
    else
      out += c;
  }
  return out;
}

void textPart(QByteArray& body, const QByteArray& boundary, const QString& name,
              const QString& value) {
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + quoted(name) + "\"\r\n\r\n";
  body += value.toUtf8() + "\r\n";
}

}  // namespace

AudioError::AudioError(Kind kind, QString message)
    : kind_(kind), message_(std::move(message)), utf8_(message_.toUtf8()) {}

AudioError AudioError::failed(QString message) { return {Kind::failed, std::move(message)}; }

AudioError AudioError::notConfigured() { return {Kind::notConfigured, notConfiguredText()}; }

QString notConfiguredText() {
  return QStringLiteral("The sound studio isn't set up yet. Sign in.");
}

QCoro::Task<Reply> request(QUrl url, QMap<QString, QString> headers, QString contentType,
                           QByteArray body, CancelFlag cancel, Absorb absorb) {
  cancel.throwIfCancelled();
  QNetworkRequest req(url);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
  req.setTransferTimeout(kTimeoutMs);
  for (auto it = headers.cbegin(); it != headers.cend(); ++it)
    req.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  if (!contentType.isEmpty()) req.setRawHeader("Content-Type", contentType.toUtf8());

  std::unique_ptr<QNetworkReply, DeleteLater> reply(network().post(req, body));
  body = {};  // the manager holds its own copy while it sends
  // One wait for the reply's end; a timer of this thread aborts it when the
  // caller cancels (a wait with a time limit, resumed over and over, could
  // be resumed by its limit and the reply's end at once).
  QTimer look;
  look.setInterval(kCancelLook);
  QNetworkReply* const raw = reply.get();
  QObject::connect(&look, &QTimer::timeout, raw, [raw, cancel] {
    if (cancel.isCancelled() && !raw->isFinished()) raw->abort();
  });
  look.start();
  co_await raw;
  look.stop();
  if (cancel.isCancelled()) throw CancelledError{};
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid())
    throw AudioError::failed(QStringLiteral("No response from the sound studio"));
  if (absorb == Absorb::yes) HostedRoutes::absorb(*reply);
  Reply out;
  out.status = status.toInt();
  out.contentType = reply->rawHeader("Content-Type");
  out.body = reply->readAll();
  co_return out;
}

QCoro::Task<Reply> jsonCall(QString action, QJsonObject body, CancelFlag cancel, Absorb absorb) {
  const HostedRoutes::Route route = co_await audioRoute();
  body.insert(QStringLiteral("action"), action);
  co_return co_await request(route.url, route.headers, QStringLiteral("application/json"),
                             QJsonDocument(body).toJson(QJsonDocument::Compact), cancel, absorb);
}

QCoro::Task<Reply> multipartCall(QString action, Fields fields, QString fileName, QByteArray file,
                                 CancelFlag cancel, Absorb absorb) {
  const HostedRoutes::Route route = co_await audioRoute();
  const QString boundary = newBoundary();
  QByteArray body = multipartBody(boundary, action, fields, fileName, file);
  file = {};
  co_return co_await request(route.url, route.headers,
                             QStringLiteral("multipart/form-data; boundary=") + boundary,
                             std::move(body), cancel, absorb);
}

QString newBoundary() {
  return QStringLiteral("qor-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray multipartBody(const QString& boundary, const QString& action, const Fields& fields,
                         const QString& fileName, const QByteArray& file) {
  const QByteArray b = boundary.toUtf8();
  QByteArray body;
  body.reserve(file.size() + 1024);
  textPart(body, b, QStringLiteral("action"), action);
  for (const auto& [name, value] : fields) textPart(body, b, name, value);
  body += "--" + b + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + quoted(fileName) +
          "\"\r\nContent-Type: audio/mp4\r\n\r\n";
  body += file;
  body += "\r\n--" + b + "--\r\n";
  return body;
}

void validateAudio(const Reply& reply) {
  const bool json = reply.contentType.contains("application/json");
  if (reply.status == 200 && !json) {
    if (reply.body.size() <= kShortestSound)
      throw AudioError::failed(QStringLiteral("Audio generation returned an empty file"));
    if (reply.contentType.trimmed().toLower().startsWith("audio/") ||
        AudioSniff::isAudio(reply.body))
      return;
    throw AudioError::failed(
        QStringLiteral("Audio generation returned something that is not audio"));
  }
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  if (doc.isObject()) {
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    if (error.isString()) throw AudioError::failed(error.toString());
  }
  throw AudioError::failed(QStringLiteral("Audio generation failed (%1)").arg(reply.status));
}

qint64 preflightBytes(double seconds) {
  const double s = std::max(seconds, 1.0);
  return static_cast<qint64>(s * kBytesPerSecond);
}

void preflight(double seconds, const DiskGuard::Probe& probe) {
  preflightRoom(preflightBytes(seconds), probe);
}

void preflightRoom(qint64 bytes, const DiskGuard::Probe& probe) {
  // One check at a time: the guard's probe file has one name in the folder,
  // and concurrent generations would remove each other's probe.
  static QMutex probing;
  QMutexLocker lock(&probing);
  DiskGuard::ensureWritable(soundsDirectory(), bytes, probe);
}

}  // namespace AudioGen
