#include "UI/Timeline/RazorBladeCursor.h"

#include <QPainter>
#include <QPainterPath>

namespace RazorBladeCursor {

namespace {

QImage draw() {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  auto pen = [](const QColor& colour, qreal width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  };
  const QColor dark(0, 0, 0, int(0.9 * 255));
  const QColor light = QColor::fromRgbF(0.92f, 0.92f, 0.92f);
  const QLineF handle(13, 2, 13, 9);
  QPainterPath blade;
  blade.moveTo(9, 9);
  blade.lineTo(17, 9);
  blade.lineTo(14.5, 22);
  blade.lineTo(11.5, 22);
  blade.closeSubpath();

  p.setPen(pen(dark, 4));
  p.drawLine(handle);
  p.setPen(pen(dark, 3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(blade);
  p.fillPath(blade, light);
  p.setPen(pen(light, 2));
  p.drawLine(handle);
  p.setPen(pen(Qt::white, 1.5));
  p.drawLine(QLineF(11.5, 22, 14.5, 22));
  return image;
}

}  // namespace

const EditorCursor& cursor() {
  static const EditorCursor blade = EditorCursor::fromImage(draw(), kHotSpot);
  return blade;
}

}  // namespace RazorBladeCursor
