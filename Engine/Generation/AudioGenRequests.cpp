#include "Engine/Generation/AudioGen.h"

#include "Engine/Hosted/HostedRoutes.h"
#include "Platform/HostedCall.h"
#include "Platform/Media/AudioSniff.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <memory>

namespace AudioGen {

namespace {

// Qt's watch for silence, and the whole request: a piece of music may take
// some minutes to compose.
constexpr std::chrono::milliseconds kTimeout{300'000};
constexpr std::chrono::milliseconds kDeadline{600'000};
constexpr qsizetype kShortestSound = 1000;  // bytes; a body this long or shorter is empty
constexpr qint64 kBytesPerSecond = 16000;   // 128 kbit/s
QCoro::Task<HostedRoutes::Route> audioRoute() {
  try {
    co_return co_await HostedRoutes::route(HostedRoutes::Service::audio);
  } catch (const HostedRoutes::SignedOut&) {
    throw QorError::notSignedIn(notConfiguredText());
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

// The form up to the file's bytes, with room reserved for them and the tail.
QByteArray formHead(const QByteArray& b, const QString& action, const Fields& fields,
                    const QString& fileName, qint64 fileBytes) {
  QByteArray body;
  body.reserve(fileBytes + 1024);
  textPart(body, b, QStringLiteral("action"), action);
  for (const auto& [name, value] : fields) textPart(body, b, name, value);
  body += "--" + b + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + quoted(fileName) +
          "\"\r\nContent-Type: audio/mp4\r\n\r\n";
  return body;
}

QByteArray formTail(const QByteArray& b) { return "\r\n--" + b + "--\r\n"; }

struct Form {
  QByteArray body;
  QString error;  // empty when the file was read
};

// The whole form with the file at `path` read straight into its place: the
// recording is held once, not once read and again in the form.
Form formOfFile(const QByteArray& b, const QString& action, const Fields& fields,
                const QString& path) {
  Form out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    out.error = f.errorString();
    return out;
  }
  const qint64 size = std::max<qint64>(0, f.size());
  out.body = formHead(b, action, fields, QFileInfo(path).fileName(), size);
  const qsizetype at = out.body.size();
  out.body.resize(at + size);
  const qint64 read = size > 0 ? f.read(out.body.data() + at, size) : 0;
  if (read < 0) {
    out.error = f.errorString();
    out.body.clear();
    return out;
  }
  out.body.resize(at + read);
  // A file that grew since its size was taken is sent as it is now.
  out.body += f.readAll();
  if (f.error() != QFileDevice::NoError) {
    out.error = f.errorString();
    out.body.clear();
    return out;
  }
  out.body += formTail(b);
  return out;
}

}  // namespace

QString notConfiguredText() {
  return QStringLiteral("The sound studio isn't set up yet. Sign in.");
}

QCoro::Task<Reply> request(QUrl url, QMap<QString, QString> headers, QString contentType,
                           QByteArray body, CancelFlag cancel, Absorb absorb) {
  cancel.throwIfCancelled();
  HostedCall::Call call;
  call.url = url;
  call.headers = std::move(headers);
  call.contentType = contentType.toUtf8();
  call.body = std::move(body);
  call.kind = HostedCall::Kind::sound;
  call.deadline = kDeadline;
  call.transferTimeout = kTimeout;
  call.cancel = cancel;
  call.service = QStringLiteral("the sound studio");
  if (absorb == Absorb::yes) call.onHead = [](const QNetworkReply& r) { HostedRoutes::absorb(r); };
  Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(call));
  if (cancel.isCancelled()) throw CancelledError{};
  if (!sent) throw QorError::generationFailed(sent.error().reason);
  Reply out;
  out.status = sent->status;
  out.contentType = sent->contentType;
  out.body = std::move(sent->body);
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

QCoro::Task<Reply> multipartFileCall(QString action, Fields fields, QString path, CancelFlag cancel,
                                     Absorb absorb) {
  const HostedRoutes::Route route = co_await audioRoute();
  const QString boundary = newBoundary();
  Form form = co_await QtConcurrent::run([b = boundary.toUtf8(), action, fields, path] {
    return formOfFile(b, action, fields, path);
  });
  if (!form.error.isEmpty())
    throw QorError::generationFailed(QStringLiteral("The audio could not be read: ") + form.error);
  cancel.throwIfCancelled();
  co_return co_await request(route.url, route.headers,
                             QStringLiteral("multipart/form-data; boundary=") + boundary,
                             std::move(form.body), cancel, absorb);
}

QString newBoundary() {
  return QStringLiteral("qor-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray multipartBody(const QString& boundary, const QString& action, const Fields& fields,
                         const QString& fileName, const QByteArray& file) {
  QByteArray body = formHead(boundary.toUtf8(), action, fields, fileName, file.size());
  body += file;
  body += formTail(boundary.toUtf8());
  return body;
}

Result<void> validateAudio(const Reply& reply) {
  const bool json = reply.contentType.contains("application/json");
  if (reply.status == 200 && !json) {
    if (reply.body.size() <= kShortestSound)
      return QorError::generationFailed(QStringLiteral("Audio generation returned an empty file"));
    // Neither the declared type nor the leading bytes make a sound: its
    // first samples must decode, as they must at import.
    if (AudioSniff::firstSamplesDecode(reply.body)) return {};
    return QorError::generationFailed(
        QStringLiteral("Audio generation returned something that is not audio"));
  }
  const QString error = HostedCall::errorOf(reply.body);
  if (!error.isEmpty()) return QorError::generationFailed(error);
  return QorError::generationFailed(
      QStringLiteral("Audio generation failed (%1)").arg(reply.status));
}

QCoro::Task<> judgeAudio(Reply reply) {
  const Result<void> judged =
      co_await QtConcurrent::run([reply = std::move(reply)] { return validateAudio(reply); });
  if (!judged) throw judged.error();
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
