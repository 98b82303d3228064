#include "Design/GlyphPainter.h"

#include <QPainter>

#include <cmath>

GlyphPainter::GlyphPainter(QPainter& painter, const QRectF& box, const QColor& colour,
                           double weight)
    : p_(painter), box_(box) {
  p_.save();
  p_.setRenderHint(QPainter::Antialiasing);
  p_.setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p_.setBrush(Qt::NoBrush);
}

GlyphPainter::~GlyphPainter() { p_.restore(); }

void GlyphPainter::strokeGear(double inner) const {
  const QPointF c = box_.center();
  const double w = box_.width();
  QPainterPath gear;
  for (int i = 0; i < 16; ++i) {
    const double a = i * M_PI / 8;
    const double r = (i % 2 == 0) ? w * 0.46 : w * inner;
    const QPointF point(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    i == 0 ? gear.moveTo(point) : gear.lineTo(point);
  }
  gear.closeSubpath();
  p_.drawPath(gear);
  p_.drawEllipse(c, w * 0.13, box_.height() * 0.13);
}
