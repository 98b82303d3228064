#include "UI/Library/LibraryGlyphs.h"

#include "Design/GlyphPainter.h"

#include <QPainter>

namespace LibraryGlyphs {

void paint(QPainter& p, Symbol symbol, const QRectF& box, const QColor& colour, double weight) {
  GlyphPainter g(p, box, colour, weight);
  const double w = box.width();
  const QRectF body(g.at(0.04, 0.5), QSizeF(w * 0.92, box.height() * 0.36));
  switch (symbol) {
    case Symbol::externaldrive:
      p.drawRoundedRect(body, w * 0.1, w * 0.1);
      p.drawPoint(g.at(0.2, 0.68));
      break;
    case Symbol::externaldriveFillBadgeCheckmark: {
      const QRectF filled(g.at(0.04, 0.5), QSizeF(w * 0.72, box.height() * 0.36));
      QPainterPath drive;
      drive.addRoundedRect(filled, w * 0.1, w * 0.1);
      QPainterPath light;
      light.addEllipse(g.at(0.2, 0.68), w * 0.06, w * 0.06);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawPath(drive.subtracted(light));
      QPen pen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      QPainterPath tick;
      tick.moveTo(g.at(0.58, 0.2));
      tick.lineTo(g.at(0.72, 0.34));
      tick.lineTo(g.at(0.96, 0.06));
      p.drawPath(tick);
      break;
    }
  }
}

}  // namespace LibraryGlyphs
