#include "Engine/MotionRenderer/PathPainter.h"

#include "Engine/Motion/MotionRamps.h"
#include "Platform/Image/HexColor.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace MotionRenderer {

QList<QPointF> smoothed(const QList<QPointF>& points) {
  const qsizetype n = points.size();
  if (n < 3) return points;
  QList<QPointF> out;
  out.reserve(12 * (n - 1) + 1);
  for (qsizetype i = 0; i + 1 < n; ++i) {
    const QPointF p0 = points[std::max<qsizetype>(i - 1, 0)];
    const QPointF p1 = points[i];
    const QPointF p2 = points[i + 1];
    const QPointF p3 = points[std::min<qsizetype>(i + 2, n - 1)];
    for (int k = 0; k < 12; ++k) {
      const double u = k / 12.0;
      out.append(0.5 * (2 * p1 + u * (p2 - p0) + u * u * (2 * p0 - 5 * p1 + 4 * p2 - p3) +
                        u * u * u * (3 * p1 - p0 - 3 * p2 + p3)));
    }
  }
  out.append(points.last());
  return out;
}

QList<QPointF> truncate(const QList<QPointF>& points, double fraction) {
  if (points.size() < 2) return points;
  double total = 0;
  for (qsizetype i = 1; i < points.size(); ++i)
    total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
  if (total == 0) return points;
  const double target = total * fraction;
  QList<QPointF> out{points.first()};
  double walked = 0;
  for (qsizetype i = 1; i < points.size(); ++i) {
    const QPointF d = points[i] - points[i - 1];
    const double length = std::hypot(d.x(), d.y());
    if (target <= walked + length) {
      out.append(points[i - 1] + d * ((target - walked) / std::max(length, 0.0001)));
      return out;
    }
    out.append(points[i]);
    walked += length;
  }
  return out;
}

QList<QPointF> pathPoints(const MotionLayer& layer, QSize canvas, double time) {
  if (!layer.points || layer.points->size() < 2) return {};
  QList<QPointF> points;
  for (const QList<double>& entry : *layer.points)
    if (entry.size() >= 2)
      points.append(QPointF(entry[0] * canvas.width(), entry[1] * canvas.height()));
  if (points.size() < 2) return {};
  if (layer.closed) points.append(points.first());
  if (layer.smooth) points = smoothed(points);
  const double trim = std::clamp(
      MotionRamps::chain(layer.animations, MotionAnimation::Property::trim, 1, time), 0.0, 1.0);
  if (!(trim > 0.001)) return {};  // NaN draws nothing too
  if (trim < 0.999) points = truncate(points, trim);
  if (points.size() < 2) return {};
  return points;
}

std::optional<Picture> pathLayer(const MotionLayer& layer, QSize canvas, double time) {
  const QList<QPointF> points = pathPoints(layer, canvas, time);
  if (points.isEmpty() || canvas.isEmpty()) return std::nullopt;
  QPainterPath path(points.first());
  for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  double width = std::max(layer.strokeWidthRel * canvas.width(), 1.0);
  if (!std::isfinite(width)) width = 1;
  // Only the pixels the stroke can reach (with a margin for caps, joins
  // and antialiasing) are made; the rest of the canvas is transparent.
  const double reach = width + 2;
  const QRect area = path.controlPointRect()
                         .adjusted(-reach, -reach, reach, reach)
                         .toAlignedRect()
                         .intersected(QRect(QPoint(), canvas));
  QImage image(area.isEmpty() ? QSize(1, 1) : area.size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::transparent);
  if (!area.isEmpty()) {
    const QColor colour = colorFromHex(layer.colorHex).value_or(QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine,
                                  layer.roundCap ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin));
  }
  return Picture::at(image, area.topLeft());
}

}  // namespace MotionRenderer
