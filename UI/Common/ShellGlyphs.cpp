#include "UI/Common/ShellGlyphs.h"

#include "Design/GlyphPainter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ShellGlyphs {

void paint(QPainter& p, Symbol symbol, const QRectF& box, const QColor& colour, double weight) {
  const GlyphPainter g(p, box, colour, weight);
  const double w = box.width(), h = box.height();
  auto at = [&g](double fx, double fy) { return g.at(fx, fy); };
  switch (symbol) {
    case Symbol::xmark:
      p.drawLine(at(0.15, 0.15), at(0.85, 0.85));
      p.drawLine(at(0.85, 0.15), at(0.15, 0.85));
      break;
    case Symbol::plus:
      p.drawLine(at(0.5, 0.1), at(0.5, 0.9));
      p.drawLine(at(0.1, 0.5), at(0.9, 0.5));
      break;
    case Symbol::trayAndArrowDown: {
      QPainterPath tray;
      tray.moveTo(at(0.08, 0.55));
      tray.lineTo(at(0.08, 0.9));
      tray.lineTo(at(0.92, 0.9));
      tray.lineTo(at(0.92, 0.55));
      p.drawPath(tray);
      p.drawLine(at(0.5, 0.08), at(0.5, 0.66));
      p.drawLine(at(0.3, 0.46), at(0.5, 0.66));
      p.drawLine(at(0.7, 0.46), at(0.5, 0.66));
      break;
    }
    case Symbol::exclamationmarkTriangleFill: {
      QPainterPath triangle;
      triangle.moveTo(at(0.5, 0.05));
      triangle.lineTo(at(0.97, 0.92));
      triangle.lineTo(at(0.03, 0.92));
      triangle.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawPath(triangle);
      break;
    }
    case Symbol::musicNote:
      p.setBrush(colour);
      p.drawEllipse(QRectF(at(0.12, 0.66), QSizeF(w * 0.34, h * 0.26)));
      p.drawLine(at(0.44, 0.78), at(0.44, 0.1));
      p.drawLine(at(0.44, 0.1), at(0.82, 0.26));
      break;
    case Symbol::gearshape:
      g.strokeGear(0.33);
      break;
    case Symbol::sidebarLeft:
      p.drawRoundedRect(QRectF(at(0.06, 0.15), QSizeF(w * 0.88, h * 0.7)), w * 0.12, w * 0.12);
      p.drawLine(at(0.36, 0.15), at(0.36, 0.85));
      break;
    case Symbol::externaldriveBadgeQuestionmark: {
      // The drive's body with its light, and a question mark above its
      // right end.
      p.drawRoundedRect(QRectF(at(0.04, 0.5), QSizeF(w * 0.72, h * 0.34)), w * 0.08, w * 0.08);
      p.drawPoint(at(0.16, 0.67));
      QPainterPath mark;
      mark.moveTo(at(0.64, 0.2));
      mark.cubicTo(at(0.64, 0.02), at(0.96, 0.02), at(0.96, 0.2));
      mark.cubicTo(at(0.96, 0.3), at(0.8, 0.32), at(0.8, 0.42));
      p.drawPath(mark);
      p.drawPoint(at(0.8, 0.52));
      break;
    }
    case Symbol::magnifyingglass:
      p.drawEllipse(QRectF(at(0.08, 0.08), QSizeF(w * 0.58, h * 0.58)));
      p.drawLine(at(0.58, 0.58), at(0.92, 0.92));
      break;
    case Symbol::checkmarkCircleFill: {
      QPainterPath disc;
      disc.addEllipse(QRectF(at(0.04, 0.04), QSizeF(w * 0.92, h * 0.92)));
      QPainterPath tick;
      tick.moveTo(at(0.28, 0.52));
      tick.lineTo(at(0.44, 0.68));
      tick.lineTo(at(0.72, 0.34));
      QPainterPathStroker stroker;
      stroker.setWidth(std::max(1.2, w * 0.11));
      stroker.setCapStyle(Qt::RoundCap);
      stroker.setJoinStyle(Qt::RoundJoin);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawPath(disc.subtracted(stroker.createStroke(tick)));
      break;
    }
  }
}

}  // namespace ShellGlyphs
