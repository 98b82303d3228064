#include "UI/Timeline/ClipBlock.h"

#include <algorithm>
#include <cmath>

namespace ClipBlock {

qreal width(double timelineLength, qreal pps) {
  const qreal raw = timelineLength * pps;
  return std::max(raw > kGapFrom ? raw - kGap : raw, kMinWidth);
}

qreal cornerRadius(qreal width) { return width < 10 ? 1 : 2; }

qreal height(qreal laneHeight) { return laneHeight - kHeightLoss; }

qreal waveformHeight(qreal blockHeight) { return std::min(0.3 * blockHeight, 12.0); }

QString displayName(const QString& name) {
  if (name.size() <= kNameLimit) return name;
  return name.left(kNameLimit - 1) + QChar(0x2026);
}

std::optional<QString> speedBadge(double speed) {
  if (speed == 1) return std::nullopt;
  return QString::asprintf("%.3g", speed) + QChar(0x00D7);
}

std::optional<QString> driftText(std::optional<double> drift) {
  if (!drift || !(std::abs(*drift) > kDriftShown)) return std::nullopt;
  return QString::asprintf("%+.2fs", -*drift);
}

QPainterPath gainEnvelope(const QSizeF& size, const QList<GainPoint>& gain, double duration) {
  QPainterPath path;
  if (gain.isEmpty()) return path;
  QList<GainPoint> points = gain;
  std::stable_sort(points.begin(), points.end(),
                   [](const GainPoint& a, const GainPoint& b) { return a.t < b.t; });
  const double d = std::max(duration, 0.01);
  const qreal w = size.width();
  const qreal h = size.height();
  auto y = [h](double level) { return 0.05 * h + (1 - std::min(level, 1.5) / 1.5) * 0.9 * h; };
  auto x = [w, d](double t) {
    const double f = t / d;
    return f <= 0 ? 0.0 : f > 1 ? w : f * w;
  };
  path.moveTo(0, y(points.first().level));
  for (const GainPoint& g : points) path.lineTo(x(g.t), y(g.level));
  path.lineTo(w, y(points.last().level));
  return path;
}

}  // namespace ClipBlock
