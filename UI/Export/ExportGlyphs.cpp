#include "UI/Export/ExportGlyphs.h"

#include "Design/GlyphPainter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ExportGlyphs {

void paint(QPainter& p, Symbol symbol, const QRectF& box, const QColor& colour, double weight) {
  // The largest square inside the box, centred.
  const double s = std::min(box.width(), box.height());
  const GlyphPainter g(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), colour,
                       weight);
  auto at = [&g](double x, double y) { return g.at(x, y); };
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
}

}  // namespace ExportGlyphs
