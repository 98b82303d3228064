#include "UI/Timeline/SparkGlyph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SparkGlyph {

QPainterPath path(const QRectF& rect) {
  const QPointF centre = rect.center();
  const qreal outer = std::max(0.0, std::min(rect.width(), rect.height())) * 0.5;
  const qreal inner = kInnerRatio * outer;
  QPainterPath star;
  for (int k = 0; k < 8; ++k) {
    const qreal angle = (-90.0 + k * 45.0) * std::numbers::pi / 180.0;
    const qreal r = k % 2 == 0 ? outer : inner;
    const QPointF vertex(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
    if (k == 0)
      star.moveTo(vertex);
    else
      star.lineTo(vertex);
  }
  star.closeSubpath();
  return star;
}

}  // namespace SparkGlyph
