#include "support/MaskStandIn.h"

#include <QJsonArray>
#include <QJsonObject>

const QString MaskStandIn::kRoute = QStringLiteral("/functions/v1/qor-mask");
const QString MaskStandIn::kUploadPath = QStringLiteral("/mask-upload");

MaskStandIn::MaskStandIn(StandInBackend& backend) : backend_(backend) {
  backend_.setHandler(kRoute, [this](const StandInBackend::Request& r) { return answer(r); });
  backend_.setHandler(kUploadPath, [this](const StandInBackend::Request&) {
    return StandInBackend::Reply::text(uploadStatus, QByteArray());
  });
}

void MaskStandIn::enqueue(const QString& action, StandInBackend::Reply reply) {
  queued_[action].enqueue(std::move(reply));
}

QUrl MaskStandIn::routeUrl() const { return backend_.url().resolved(QUrl(kRoute)); }

bool MaskStandIn::isStandIn(const QUrl& url) const {
  const QUrl own = backend_.url();
  return url.scheme() == own.scheme() && url.host() == own.host() && url.port() == own.port();
}

QList<StandInBackend::Request> MaskStandIn::requests() const {
  QList<StandInBackend::Request> out;
  for (const StandInBackend::Request& r : backend_.requests())
    if (r.path == kRoute || r.path == kUploadPath) out << r;
  return out;
}

QString MaskStandIn::action(const StandInBackend::Request& request) {
  if (request.method == "PUT") return QStringLiteral("PUT");
  return request.json().value(QStringLiteral("action")).toString();
}

QStringList MaskStandIn::actions() const {
  QStringList out;
  for (const StandInBackend::Request& r : requests()) out << action(r);
  return out;
}

QString MaskStandIn::rectangleRle(QSize size, QRect rect) {
  const QRect inside = rect.intersected(QRect(QPoint(0, 0), size));
  QStringList pieces;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    pieces << QString::number(qint64(y) * size.width() + inside.left())
           << QString::number(inside.width());
  return pieces.join(u' ');
}

StandInBackend::Reply MaskStandIn::answer(const StandInBackend::Request& request) {
  const QJsonObject body = request.json();
  const QString act = body.value(QStringLiteral("action")).toString();
  if (!queued_.value(act).isEmpty()) return queued_[act].dequeue();
  using Reply = StandInBackend::Reply;
  if (act == QLatin1String("upload")) {
    const QString name = body.value(QStringLiteral("fileName")).toString();
    return Reply::json(
        200, QJsonObject{{QStringLiteral("uploadUrl"),
                          backend_.url().resolved(QUrl(kUploadPath)).toString()},
                         {QStringLiteral("fileUrl"), QStringLiteral("storage://masks/") + name}});
  }
  if (act == QLatin1String("submit")) {
    ++jobs_;
    const QString id = QStringLiteral("mask-job-%1").arg(jobs_);
    frames_[id] = body.value(QStringLiteral("frames")).toInt();
    return Reply::json(200, QJsonObject{{QStringLiteral("requestId"), id}});
  }
  const QString id = body.value(QStringLiteral("requestId")).toString();
  if (act == QLatin1String("status")) {
    const int n = ++polls_[id];
    return Reply::json(200, QJsonObject{{QStringLiteral("status"),
                                         n >= pollsToFinish ? QStringLiteral("COMPLETED")
                                                            : QStringLiteral("IN_PROGRESS")}});
  }
  if (act == QLatin1String("result")) {
    QJsonArray rle;
    for (int i = 0; i < frames_.value(id); ++i)
      rle.append(frameRle ? frameRle(i) : QJsonValue(QString()));
    return Reply::json(200, QJsonObject{{QStringLiteral("rle"), rle}});
  }
  return Reply::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown action")}});
}
