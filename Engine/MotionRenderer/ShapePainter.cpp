#include "Engine/MotionRenderer/ShapePainter.h"

#include "Engine/MotionRenderer/ImagePainter.h"
#include "Engine/MotionRenderer/PathPainter.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Platform/Image/HexColor.h"
#include "Platform/Image/RasterKernels.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace MotionRenderer {
namespace {

constexpr double kMaxSide = 32768;

std::optional<QColor> parsed(const std::optional<QString>& hex) {
  return hex ? colorFromHex(*hex) : std::nullopt;
}

QString orDash(const std::optional<QString>& text) { return text ? *text : QStringLiteral("-"); }

QPainterPath outlinePath(const MotionLayer& layer, const QRectF& body, double corner) {
  QPainterPath path;
  if (layer.kind == MotionLayer::Kind::circle)
    path.addEllipse(body);
  else
    path.addRoundedRect(body, corner, corner);
  return path;
}

// The shadow of `path` filled: its alpha blurred (the blur is the
// shadow's blur radius, a standard deviation of half of it), tinted with
// `colour` at `opacity` and moved by `offset`, drawn under what follows.
void drawShadow(QPainter& painter, QSize size, const QPainterPath& path, QColor colour,
                double opacity, double blur, QPointF offset) {
  QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
  if (shadow.isNull()) return;
  shadow.fill(Qt::transparent);
  {
    QPainter p(&shadow);
    p.setRenderHint(QPainter::Antialiasing);
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    p.fillPath(path.translated(offset), colour);
  }
  RasterKernels::gaussianBlur(shadow, blur / 2);
  painter.drawImage(QPointF(0, 0), shadow);
}

}  // namespace

std::optional<ShapeGeometry> shapeGeometry(const MotionLayer& layer, QSize canvas, double time) {
  const std::optional<QSizeF> size = shapeSize(layer, canvas, time);
  if (!size || !(size->width() <= kMaxSide) || !(size->height() <= kMaxSide)) return std::nullopt;
  ShapeGeometry g;
  g.size = *size;
  const double w = size->width();
  const double h = size->height();
  if (layer.kind != MotionLayer::Kind::circle)
    g.corner = std::min(w, h) * std::clamp(layer.cornerRadiusRel.value_or(0.06), 0.0, 0.5);
  const double px = canvas.height() / 1080.0;
  if (parsed(layer.strokeColorHex)) g.outline = std::max(layer.strokeWidth, 0.0) * px;
  g.shadow = parsed(layer.shadowColorHex) && layer.shadowOpacity > 0.001;
  if (g.shadow) {
    const double reach = 0.5 * g.outline +
                         std::max(std::abs(layer.shadowX), std::abs(layer.shadowY)) * px +
                         2 * std::max(layer.shadowRadius, 0.0) * px;
    if (!std::isfinite(reach) || reach > kMaxSide) return std::nullopt;
    g.pad = int(std::ceil(reach)) + 1;
  } else if (g.outline > 0) {
    if (!(g.outline <= kMaxSide)) return std::nullopt;
    g.pad = int(std::ceil(0.5 * g.outline)) + 1;
  }
  return g;
}

QString shapeKey(const MotionLayer& layer, const ShapeGeometry& g, QSize canvas) {
  const QStringList parts = {
      motionLayerKindName(layer.kind),
      QStringLiteral("%1x%2").arg(qint64(g.size.width())).arg(qint64(g.size.height())),
      QString::asprintf("%.2f", g.corner),
      layer.colorHex,
      orDash(layer.gradientColorHex),
      QString::asprintf("%.0f", layer.gradientAngleDeg),
      orDash(layer.strokeColorHex),
      QString::asprintf("%.1f", g.outline),
      orDash(layer.shadowColorHex),
      QString::asprintf("%.2f|%.1f|%.1f|%.1f", layer.shadowOpacity, layer.shadowRadius,
                        layer.shadowX, layer.shadowY),
      QString::asprintf("%.0f", double(canvas.height())),
  };
  return parts.join(u'|');
}

std::optional<Picture> shapeLayer(const MotionLayer& layer, QSize canvas, double time) {
  const std::optional<ShapeGeometry> geometry = shapeGeometry(layer, canvas, time);
  if (!geometry) return std::nullopt;
  const ShapeGeometry& g = *geometry;
  const QString key = shapeKey(layer, g, canvas);
  if (std::optional<Picture> cached = shapeCache().object(key)) return cached;

  const double w = g.size.width();
  const double h = g.size.height();
  const double px = canvas.height() / 1080.0;
  QImage image(int(std::ceil(w + 2 * g.pad)), int(std::ceil(h + 2 * g.pad)),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::transparent);
  const QRectF body(g.pad, g.pad, w, h);
  const QPainterPath path = outlinePath(layer, body, g.corner);
  const QColor fill = colorFromHex(layer.colorHex).value_or(QColor(Qt::white));
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (g.shadow)
      drawShadow(painter, image.size(), path, *parsed(layer.shadowColorHex), layer.shadowOpacity,
                 std::max(layer.shadowRadius, 0.0) * px,
                 QPointF(layer.shadowX * px, layer.shadowY * px));
    painter.fillPath(path, fill);
    if (const std::optional<QColor> to = parsed(layer.gradientColorHex)) {
      // At angle 0 the fill colour is at the top; the angle turns the axis
      // clockwise on screen.
      const double a = layer.gradientAngleDeg * M_PI / 180;
      const QPointF half(std::sin(a) * w / 2, -std::cos(a) * h / 2);
      QLinearGradient gradient(body.center() + half, body.center() - half);
      gradient.setColorAt(0, fill);
      gradient.setColorAt(1, *to);
      gradient.setSpread(QGradient::PadSpread);
      painter.fillPath(path, gradient);
    }
    if (g.outline > 0)
      painter.strokePath(path, QPen(*parsed(layer.strokeColorHex), g.outline, Qt::SolidLine,
                                    Qt::FlatCap, Qt::MiterJoin));
  }
  const Picture picture{image, QTransform::fromTranslate(-g.pad, -g.pad)};
  shapeCache().set(picture, key);
  return picture;
}

void installShapePainters(Painters& painters) {
  painters.shape = &shapeLayer;
  painters.path = &pathLayer;
  painters.image = &imageLayer;
}

}  // namespace MotionRenderer
