#include "UI/Common/TimelineSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>

namespace TimelineSymbols {

namespace {

// Paths are written in a 16 × 16 design square and scaled into the box.
QPainterPath outline(const QString& name, bool& filled) {
  QPainterPath p;
  filled = true;
  if (name == u"cursorarrow") {
    p.moveTo(4, 2);
    p.lineTo(4, 14);
    p.lineTo(7, 11);
    p.lineTo(9.5, 15);
    p.lineTo(11, 14.2);
    p.lineTo(8.6, 10.4);
    p.lineTo(12.5, 10.4);
    p.closeSubpath();
  } else if (name == u"rectangle.portrait.bottomhalf.inset.filled") {
    p.addRoundedRect(QRectF(4, 1.5, 8, 13), 1.5, 1.5);
    p.addRect(QRectF(5.5, 3, 5, 5));  // the hollow upper half
    p.setFillRule(Qt::OddEvenFill);
  } else if (name == u"textformat") {
    p.addRect(QRectF(3, 2.5, 10, 2));
    p.addRect(QRectF(7, 2.5, 2, 11));
  } else if (name == u"arrow.right.and.line.vertical.and.arrow.left") {
    p.addRect(QRectF(7.3, 1.5, 1.4, 13));
    p.addPolygon(QPolygonF(
        {{1, 6.5}, {3.5, 6.5}, {3.5, 4.5}, {6.5, 8}, {3.5, 11.5}, {3.5, 9.5}, {1, 9.5}, {1, 6.5}}));
    p.addPolygon(QPolygonF({{15, 6.5},
                            {12.5, 6.5},
                            {12.5, 4.5},
                            {9.5, 8},
                            {12.5, 11.5},
                            {12.5, 9.5},
                            {15, 9.5},
                            {15, 6.5}}));
  } else if (name == u"square.grid.3x1.below.line.grid.1x2") {
    for (int i = 0; i < 3; ++i) p.addRect(QRectF(1.5 + i * 4.6, 2, 3.8, 3.8));
    p.addRect(QRectF(1, 7.5, 14, 1.2));
    p.addRect(QRectF(1.5, 10, 6.2, 4));
    p.addRect(QRectF(8.3, 10, 6.2, 4));
  } else if (name == u"minus") {
    p.addRect(QRectF(3, 7.2, 10, 1.6));
  } else if (name == u"plus") {
    p.addRect(QRectF(3, 7.2, 10, 1.6));
    p.addRect(QRectF(7.2, 3, 1.6, 10));
    p.setFillRule(Qt::WindingFill);
  } else if (name == u"play.fill") {
    p.addPolygon(QPolygonF({{5, 3}, {13, 8}, {5, 13}, {5, 3}}));
  } else if (name == u"pause.fill") {
    p.addRect(QRectF(4.5, 3, 2.5, 10));
    p.addRect(QRectF(9, 3, 2.5, 10));
  } else if (name == u"lock.fill" || name == u"lock.open") {
    p.addRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
    // Closed: both legs reach the body. Open: swung up and right.
    const bool open = name == u"lock.open";
    QPainterPath shackle;
    shackle.moveTo(5, 7);
    shackle.lineTo(5, 5);
    shackle.cubicTo(5, 1.2, 11, 1.2, 11, 5);
    if (!open) shackle.lineTo(11, 7);
    QPainterPathStroker stroker;
    stroker.setWidth(1.6);
    stroker.setCapStyle(Qt::RoundCap);
    p.addPath(stroker.createStroke(open ? shackle.translated(3, -1.5) : shackle));
    p.setFillRule(Qt::WindingFill);
  } else if (name == u"eye" || name == u"eye.slash") {
    QPainterPath eye;
    eye.moveTo(1, 8);
    eye.quadTo(8, 1, 15, 8);
    eye.quadTo(8, 15, 1, 8);
    QPainterPathStroker stroker;
    stroker.setWidth(1.4);
    p.addPath(stroker.createStroke(eye));
    p.addEllipse(QPointF(8, 8), 2.2, 2.2);
    if (name == u"eye.slash") {
      QPainterPath slash;
      slash.moveTo(2.5, 2.5);
      slash.lineTo(13.5, 13.5);
      stroker.setWidth(1.6);
      p.addPath(stroker.createStroke(slash));
    }
    p.setFillRule(Qt::WindingFill);
  } else if (name.startsWith(u"speaker.")) {
    p.addPolygon(QPolygonF({{1.5, 6}, {4.5, 6}, {8.5, 2.5}, {8.5, 13.5}, {4.5, 10}, {1.5, 10}}));
    p.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(1.4);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath marks;
    if (name == u"speaker.slash.fill") {
      marks.moveTo(10.5, 5.5);
      marks.lineTo(14.5, 10.5);
      marks.moveTo(14.5, 5.5);
      marks.lineTo(10.5, 10.5);
    } else {
      marks.moveTo(10.5, 5.5);
      marks.quadTo(12.3, 8, 10.5, 10.5);
      if (name == u"speaker.wave.2") {
        marks.moveTo(12.5, 3.5);
        marks.quadTo(15.6, 8, 12.5, 12.5);
      }
    }
    p.addPath(stroker.createStroke(marks));
    p.setFillRule(Qt::WindingFill);
  } else if (name == u"chevron.up.chevron.down") {
    QPainterPath marks;
    marks.moveTo(4, 6);
    marks.lineTo(8, 2);
    marks.lineTo(12, 6);
    marks.moveTo(4, 10);
    marks.lineTo(8, 14);
    marks.lineTo(12, 10);
    QPainterPathStroker stroker;
    stroker.setWidth(2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.addPath(stroker.createStroke(marks));
  } else if (name == u"waveform.badge.minus") {
    const qreal bars[] = {3, 7, 10, 6, 3};
    for (int i = 0; i < 5; ++i)
      p.addRoundedRect(QRectF(1 + i * 2.2, 8 - bars[i] / 2, 1.3, bars[i]), 0.6, 0.6);
    p.addRoundedRect(QRectF(11, 10, 4.5, 1.6), 0.8, 0.8);
    p.setFillRule(Qt::WindingFill);
  } else if (name == u"trash") {
    p.addRect(QRectF(2.5, 3, 11, 1.5));
    p.addRect(QRectF(6, 1.5, 4, 1.5));
    QPainterPath can;
    can.moveTo(4, 5.5);
    can.lineTo(12, 5.5);
    can.lineTo(11.2, 14.5);
    can.lineTo(4.8, 14.5);
    can.closeSubpath();
    p.addPath(can);
    p.setFillRule(Qt::WindingFill);
  } else if (name == u"questionmark") {
    filled = false;
    p.moveTo(5.5, 5.5);
    p.cubicTo(5.5, 2.5, 10.5, 2.5, 10.5, 5.5);
    p.cubicTo(10.5, 7.5, 8, 7.5, 8, 10);
    p.moveTo(8, 12.5);
    p.lineTo(8, 13.5);
  }
  return p;
}

}  // namespace

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour) {
  bool filled = true;
  const QPainterPath path = outline(name, filled);
  if (path.isEmpty()) return;
  const qreal side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / 16, side / 16);
  if (filled) {
    painter.fillPath(path, colour);
  } else {
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
  }
  painter.restore();
}

}  // namespace TimelineSymbols
