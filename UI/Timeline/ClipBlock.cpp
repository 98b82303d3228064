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

}  // namespace ClipBlock
