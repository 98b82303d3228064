#include "UI/Export/ExportGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace ExportGlyphs {

void paint(QPainter& p, Symbol symbol, const QRectF& box, const QColor& colour, double weight) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double s = std::min(box.width(), box.height());
  const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
  auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
  switch (symbol) {
    case Symbol::arrowUpRight: {
      p.drawLine(at(0.18, 0.82), at(0.82, 0.18));
      QPainterPath head;
      head.moveTo(at(0.3, 0.18));
      head.lineTo(at(0.82, 0.18));
      head.lineTo(at(0.82, 0.7));
      p.drawPath(head);
      break;
    }
    case Symbol::folder: {
      QPainterPath path;
      path.moveTo(at(0.06, 0.84));
      path.lineTo(at(0.06, 0.2));
      path.lineTo(at(0.38, 0.2));
      path.lineTo(at(0.48, 0.32));
      path.lineTo(at(0.94, 0.32));
      path.lineTo(at(0.94, 0.84));
      path.closeSubpath();
      p.drawPath(path);
      p.drawLine(at(0.06, 0.44), at(0.94, 0.44));
      break;
    }
    case Symbol::chevronUpChevronDown: {
      QPainterPath path;
      path.moveTo(at(0.25, 0.38));
      path.lineTo(at(0.5, 0.12));
      path.lineTo(at(0.75, 0.38));
      path.moveTo(at(0.25, 0.62));
      path.lineTo(at(0.5, 0.88));
      path.lineTo(at(0.75, 0.62));
      p.drawPath(path);
      break;
    }
  }
  p.restore();
}

}  // namespace ExportGlyphs
