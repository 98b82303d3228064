#include "Engine/WebMotionBaker/WebMotionBaker.h"

#include "Platform/AppPaths.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace WebMotionBaker {

Job::Job(const MotionLayer& layer, QSize canvas, double clipDuration)
    : html(layer.html.value_or(QString())),
      width(std::max(16, canvas.width())),
      height(std::max(16, canvas.height())),
      fps(std::clamp(layer.webFps.value_or(30.0), 12.0, 60.0)),
      duration(std::max(layer.webDurationSec.value_or(clipDuration), 0.2)) {
  if (std::isnan(fps)) fps = 30;
  if (std::isnan(duration)) duration = 0.2;
}

QString Job::key() const {
  const QString text = html + u'|' + QString::number(width) + u'x' + QString::number(height) +
                       u'@' + QString::number(fps, 'f', 3) + u'|' +
                       QString::number(duration, 'f', 3);
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.left(12).toHex());
}

QString directory() { return AppPaths::dataFolder(QStringLiteral("web-motion")); }

QString moviePath(const Job& job) {
  return directory() + u'/' + job.key() + QStringLiteral(".mov");
}

void requestBake(const MotionLayer&, QSize, double) {}

}  // namespace WebMotionBaker
