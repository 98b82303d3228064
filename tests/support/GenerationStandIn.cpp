#include "support/GenerationStandIn.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

const QString GenerationStandIn::kAudioRoute = QStringLiteral("/functions/v1/qor-audio");
const QString GenerationStandIn::kVideoRoute = QStringLiteral("/functions/v1/qor-video");

GenerationStandIn::GenerationStandIn(StandInBackend& backend) : backend_(backend) {}

void GenerationStandIn::answerAudio(double seconds, int latencyMs) {
  const StandInBackend::Reply reply = audio(seconds, latencyMs);
  backend_.setHandler(kAudioRoute, [reply](const StandInBackend::Request&) { return reply; });
}

void GenerationStandIn::enqueue(StandInBackend::Reply reply) {
  backend_.enqueue(kAudioRoute, std::move(reply));
}

QByteArray GenerationStandIn::mp3(double seconds) {
  static QMutex mutex;
  static QHash<qint64, QByteArray> made;
  const qint64 key = qRound64(seconds * 1000.0);
  QMutexLocker lock(&mutex);
  if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("tone.mp3"));
  const bool ok = TestSupport::runFfmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds, 0, 'f', 3),
       QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
       QStringLiteral("128k"), QStringLiteral("-f"), QStringLiteral("mp3"), out});
  QByteArray bytes;
  if (ok) {
    QFile f(out);
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
  }
  if (!bytes.isEmpty()) made.insert(key, bytes);
  return bytes;
}

StandInBackend::Reply GenerationStandIn::audio(double seconds, int latencyMs) {
  StandInBackend::Reply r;
  r.status = 200;
  r.headers = {{"Content-Type", "audio/mpeg"}};
  r.parts = {StandInBackend::Part{mp3(seconds), latencyMs}};
  return r;
}

QString GenerationStandIn::faultText() { return QStringLiteral("The prompt was refused"); }

StandInBackend::Reply GenerationStandIn::fault(Fault fault) {
  switch (fault) {
    case Fault::shortBody: {
      StandInBackend::Reply r = StandInBackend::Reply::text(200, QByteArray(1000, '\x55'));
      r.headers = {{"Content-Type", "audio/mpeg"}};
      return r;
    }
    case Fault::jsonError200: {
      StandInBackend::Reply r =
          StandInBackend::Reply::text(200, "{\"error\":\"" + faultText().toUtf8() +
                                               "\",\"padding\":\"" + QByteArray(1200, 'x') + "\"}");
      r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
      return r;
    }
    case Fault::plain500: {
      StandInBackend::Reply r = StandInBackend::Reply::text(500, "upstream broke");
      r.headers = {{"Content-Type", "text/plain"}};
      return r;
    }
    case Fault::list422:
      return StandInBackend::Reply::json(
          422, QJsonObject{{QStringLiteral("detail"),
                            QJsonArray{QJsonObject{{QStringLiteral("msg"), faultText()}}}}});
    case Fault::objectError400:
      return StandInBackend::Reply::json(
          400, QJsonObject{{QStringLiteral("error"),
                            QJsonObject{{QStringLiteral("message"), faultText()}}}});
    case Fault::html200: {
      QByteArray page = "<!DOCTYPE html><html><head><title>Sign in</title></head><body>";
      while (page.size() < 4000) page += "<p>Please sign in to continue.</p>";
      page += "</body></html>";
      StandInBackend::Reply r = StandInBackend::Reply::text(200, page);
      r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
      return r;
    }
  }
  return {};
}

StandInBackend::Reply GenerationStandIn::held() {
  StandInBackend::Reply r;
  r.status = 200;
  r.headers = {{"Content-Type", "audio/mpeg"}};
  r.chunked = true;  // no length: the client waits for the body
  r.thenHold();
  return r;
}

QList<StandInBackend::Request> GenerationStandIn::requests() const {
  return backend_.requests(kAudioRoute);
}

QMap<QString, QByteArray> GenerationStandIn::formParts(const StandInBackend::Request& request) {
  QMap<QString, QByteArray> parts;
  const QByteArray type = request.header("content-type");
  const qsizetype at = type.indexOf("boundary=");
  if (at < 0) return parts;
  const QByteArray delimiter = "--" + type.mid(at + 9);
  const QByteArray& body = request.body;
  qsizetype from = body.indexOf(delimiter);
  while (from >= 0) {
    const qsizetype headStart = from + delimiter.size();
    if (body.mid(headStart, 2) == "--") break;  // the closing line
    const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
    if (headEnd < 0) break;
    const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
    if (next < 0) break;
    const QByteArray head = body.mid(headStart, headEnd - headStart);
    const qsizetype nameAt = head.indexOf("name=\"");
    if (nameAt >= 0) {
      const qsizetype nameEnd = head.indexOf('"', nameAt + 6);
      parts.insert(QString::fromUtf8(head.mid(nameAt + 6, nameEnd - nameAt - 6)),
                   body.mid(headEnd + 4, next - headEnd - 4));
    }
    from = next + 2;
  }
  return parts;
}

QString GenerationStandIn::action(const StandInBackend::Request& request) {
  if (request.header("content-type").startsWith("multipart/form-data"))
    return QString::fromUtf8(formParts(request).value(QStringLiteral("action")));
  return request.json().value(QStringLiteral("action")).toString();
}

std::shared_ptr<GenerationStandIn::VideoJobs> GenerationStandIn::serveVideo() {
  auto jobs = std::make_shared<VideoJobs>();
  backend_.setHandler(kVideoRoute, [jobs](const StandInBackend::Request& request) {
    using Reply = StandInBackend::Reply;
    const QJsonObject body = request.json();
    const QString action = body.value(QStringLiteral("action")).toString();
    if (action == u"submit") {
      if (!jobs->submitReplies.isEmpty()) return jobs->submitReplies.takeFirst();
      const QString id = jobs->idPrefix + QString::number(++jobs->submits);
      jobs->polls.insert(id, 0);
      return Reply::json(200, QJsonObject{{QStringLiteral("requestId"), id}});
    }
    if (action == u"status") {
      if (!jobs->statusReplies.isEmpty()) return jobs->statusReplies.takeFirst();
      if (jobs->everyStatus) return *jobs->everyStatus;
      const QString id = body.value(QStringLiteral("requestId")).toString();
      if (!jobs->polls.contains(id) || jobs->forgotten.contains(id))
        return Reply::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("UNKNOWN")}});
      const int n = ++jobs->polls[id];
      return Reply::json(
          200, QJsonObject{{QStringLiteral("status"), n >= jobs->pollsToFinish
                                                          ? QStringLiteral("COMPLETED")
                                                          : QStringLiteral("IN_PROGRESS")}});
    }
    if (action == u"download") {
      if (!jobs->downloadReplies.isEmpty()) return jobs->downloadReplies.takeFirst();
      Reply r = Reply::text(200, mp4(jobs->clipSeconds, jobs->downloadBytes));
      r.headers = {{"Content-Type", "video/mp4"}};
      return r;
    }
    return Reply::json(400,
                       QJsonObject{{QStringLiteral("error"), QStringLiteral("no such action")}});
  });
  return jobs;
}

QList<StandInBackend::Request> GenerationStandIn::videoRequests(const QString& action) const {
  QList<StandInBackend::Request> out;
  for (const StandInBackend::Request& r : backend_.requests(kVideoRoute))
    if (action.isEmpty() || r.json().value(QStringLiteral("action")).toString() == action)
      out.append(r);
  return out;
}

QByteArray GenerationStandIn::mp4(double seconds, std::optional<qsizetype> exactBytes) {
  static QMutex mutex;
  static QHash<qint64, QByteArray> made;
  const qint64 key = qRound64(seconds * 1000.0);
  QByteArray bytes;
  {
    QMutexLocker lock(&mutex);
    bytes = made.value(key);
    if (bytes.isEmpty()) {
      QTemporaryDir dir;
      const QString out = dir.filePath(QStringLiteral("clip.mp4"));
      const bool ok = TestSupport::runFfmpeg(
          {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
           QStringLiteral("testsrc=size=160x90:rate=10:duration=%1").arg(seconds, 0, 'f', 3),
           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
           QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
           QStringLiteral("-f"), QStringLiteral("mp4"), out});
      if (ok) {
        QFile f(out);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
      }
      if (!bytes.isEmpty()) made.insert(key, bytes);
    }
  }
  if (exactBytes && bytes.size() + 8 <= *exactBytes) {
    // A top-level "free" box: size (big-endian), type, then zeros.
    const qsizetype box = *exactBytes - bytes.size();
    QByteArray free(box, '\0');
    free[0] = char((box >> 24) & 0xff);
    free[1] = char((box >> 16) & 0xff);
    free[2] = char((box >> 8) & 0xff);
    free[3] = char(box & 0xff);
    free.replace(4, 4, "free");
    bytes += free;
  }
  return bytes;
}

StandInBackend::Reply GenerationStandIn::heldReply() {
  StandInBackend::Reply r;
  r.status = 200;
  r.headers = {{"Content-Type", "application/json"}};
  r.chunked = true;
  r.thenHold();
  return r;
}
