#include "UI/Common/InspectorGlyphs.h"

#include "UI/Common/ShellGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace InspectorGlyphs {

namespace {

// A point of the box in fractions of its side.
QPointF at(const QRectF& b, double x, double y) {
  return {b.left() + x * b.width(), b.top() + y * b.height()};
}

// The two diagonal arrows: pointing out of the centre, or into it.
void arrows(QPainterPath& p, const QRectF& b, bool outward) {
  const double tip = outward ? 0.06 : 0.42;
  const double tail = outward ? 0.42 : 0.06;
  const double head = outward ? 0.34 : -0.34;
  // Upper left.
  p.moveTo(at(b, tail, tail));
  p.lineTo(at(b, tip, tip));
  p.moveTo(at(b, tip, tip + head));
  p.lineTo(at(b, tip, tip));
  p.lineTo(at(b, tip + head, tip));
  // Lower right, mirrored through the centre.
  p.moveTo(at(b, 1 - tail, 1 - tail));
  p.lineTo(at(b, 1 - tip, 1 - tip));
  p.moveTo(at(b, 1 - tip, 1 - tip - head));
  p.lineTo(at(b, 1 - tip, 1 - tip));
  p.lineTo(at(b, 1 - tip - head, 1 - tip));
}

}  // namespace

void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour,
           double weight) {
  if (symbol == Symbol::xmark) {
    ShellGlyphs::paint(painter, ShellGlyphs::Symbol::xmark, box, colour, weight);
    return;
  }
  QPainterPath p;
  const QRectF& b = box;
  switch (symbol) {
    case Symbol::xmark:
      break;
    case Symbol::chevronLeft:
      p.moveTo(at(b, 0.65, 0.1));
      p.lineTo(at(b, 0.3, 0.5));
      p.lineTo(at(b, 0.65, 0.9));
      break;
    case Symbol::chevronRight:
      p.moveTo(at(b, 0.35, 0.1));
      p.lineTo(at(b, 0.7, 0.5));
      p.lineTo(at(b, 0.35, 0.9));
      break;
    case Symbol::chevronUpDown:
      p.moveTo(at(b, 0.2, 0.38));
      p.lineTo(at(b, 0.5, 0.1));
      p.lineTo(at(b, 0.8, 0.38));
      p.moveTo(at(b, 0.2, 0.62));
      p.lineTo(at(b, 0.5, 0.9));
      p.lineTo(at(b, 0.8, 0.62));
      break;
    case Symbol::link: {
      // Two rounded links crossing the diagonal.
      QTransform t;
      t.translate(b.center().x(), b.center().y());
      t.rotate(-45);
      QPainterPath links;
      const double w = b.width() * 0.5, h = b.height() * 0.32;
      links.addRoundedRect(QRectF(-w * 0.95, -h / 2, w, h), h / 2, h / 2);
      links.addRoundedRect(QRectF(-w * 0.05, -h / 2, w, h), h / 2, h / 2);
      p = t.map(links);
      break;
    }
    case Symbol::scissors:
      p.addEllipse(QRectF(at(b, 0.05, 0.62), QSizeF(b.width() * 0.3, b.height() * 0.3)));
      p.addEllipse(QRectF(at(b, 0.05, 0.08), QSizeF(b.width() * 0.3, b.height() * 0.3)));
      p.moveTo(at(b, 0.32, 0.33));
      p.lineTo(at(b, 0.95, 0.8));
      p.moveTo(at(b, 0.32, 0.67));
      p.lineTo(at(b, 0.95, 0.2));
      break;
    case Symbol::trash:
      p.moveTo(at(b, 0.1, 0.22));
      p.lineTo(at(b, 0.9, 0.22));
      p.moveTo(at(b, 0.38, 0.22));
      p.lineTo(at(b, 0.38, 0.08));
      p.lineTo(at(b, 0.62, 0.08));
      p.lineTo(at(b, 0.62, 0.22));
      p.moveTo(at(b, 0.2, 0.22));
      p.lineTo(at(b, 0.26, 0.92));
      p.lineTo(at(b, 0.74, 0.92));
      p.lineTo(at(b, 0.8, 0.22));
      break;
    case Symbol::arrowLeftToLine:
      p.moveTo(at(b, 0.1, 0.1));
      p.lineTo(at(b, 0.1, 0.9));
      p.moveTo(at(b, 0.92, 0.5));
      p.lineTo(at(b, 0.25, 0.5));
      p.moveTo(at(b, 0.52, 0.22));
      p.lineTo(at(b, 0.25, 0.5));
      p.lineTo(at(b, 0.52, 0.78));
      break;
    case Symbol::arrowsOutward:
      arrows(p, b, true);
      break;
    case Symbol::arrowsInward:
      arrows(p, b, false);
      break;
    case Symbol::chevronUp:
      p.moveTo(at(b, 0.1, 0.68));
      p.lineTo(at(b, 0.5, 0.3));
      p.lineTo(at(b, 0.9, 0.68));
      break;
    case Symbol::chevronDown:
      p.moveTo(at(b, 0.1, 0.32));
      p.lineTo(at(b, 0.5, 0.7));
      p.lineTo(at(b, 0.9, 0.32));
      break;
    case Symbol::arrowCounterclockwise:
      // Three quarters of a circle from the top, turning left, with its head.
      p.arcMoveTo(
          b.adjusted(b.width() * 0.1, b.height() * 0.1, -b.width() * 0.1, -b.height() * 0.1), 90);
      p.arcTo(b.adjusted(b.width() * 0.1, b.height() * 0.1, -b.width() * 0.1, -b.height() * 0.1),
              90, -270);
      p.moveTo(at(b, 0.5, 0.1));
      p.lineTo(at(b, 0.28, 0.0));
      p.moveTo(at(b, 0.5, 0.1));
      p.lineTo(at(b, 0.32, 0.3));
      break;
    case Symbol::personCropRectangle:
      p.addRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), b.width() * 0.15, b.width() * 0.15);
      p.addEllipse(QRectF(at(b, 0.38, 0.22), QSizeF(b.width() * 0.24, b.height() * 0.24)));
      p.moveTo(at(b, 0.22, 0.85));
      p.quadTo(at(b, 0.5, 0.45), at(b, 0.78, 0.85));
      break;
    case Symbol::eyedropper:
      p.moveTo(at(b, 0.1, 0.9));
      p.lineTo(at(b, 0.2, 0.62));
      p.lineTo(at(b, 0.62, 0.2));
      p.moveTo(at(b, 0.1, 0.9));
      p.lineTo(at(b, 0.38, 0.8));
      p.lineTo(at(b, 0.8, 0.38));
      p.moveTo(at(b, 0.52, 0.3));
      p.lineTo(at(b, 0.7, 0.48));
      p.addEllipse(QRectF(at(b, 0.62, 0.08), QSizeF(b.width() * 0.3, b.height() * 0.3)));
      break;
    case Symbol::waveform:
    case Symbol::waveformBadgeMinus: {
      const double heights[] = {0.3, 0.6, 0.9, 0.5, 0.75, 0.35};
      const int bars = symbol == Symbol::waveform ? 6 : 4;
      for (int i = 0; i < bars; ++i) {
        const double x = 0.08 + i * 0.14;
        const double h = heights[i];
        p.moveTo(at(b, x, 0.5 - h / 2));
        p.lineTo(at(b, x, 0.5 + h / 2));
      }
      if (symbol == Symbol::waveformBadgeMinus) {
        p.moveTo(at(b, 0.66, 0.5));
        p.lineTo(at(b, 0.96, 0.5));
      }
      break;
    }
    case Symbol::photo:
      p.addRoundedRect(QRectF(at(b, 0.05, 0.15), at(b, 0.95, 0.85)), b.width() * 0.1,
                       b.width() * 0.1);
      p.moveTo(at(b, 0.12, 0.78));
      p.lineTo(at(b, 0.4, 0.45));
      p.lineTo(at(b, 0.6, 0.65));
      p.lineTo(at(b, 0.72, 0.55));
      p.lineTo(at(b, 0.88, 0.78));
      p.addEllipse(QRectF(at(b, 0.64, 0.26), QSizeF(b.width() * 0.14, b.height() * 0.14)));
      break;
    case Symbol::textformat:
      // A large and a small letter T side by side.
      p.moveTo(at(b, 0.02, 0.2));
      p.lineTo(at(b, 0.56, 0.2));
      p.moveTo(at(b, 0.29, 0.2));
      p.lineTo(at(b, 0.29, 0.85));
      p.moveTo(at(b, 0.58, 0.45));
      p.lineTo(at(b, 0.98, 0.45));
      p.moveTo(at(b, 0.78, 0.45));
      p.lineTo(at(b, 0.78, 0.85));
      break;
    case Symbol::square:
      p.addRoundedRect(QRectF(at(b, 0.12, 0.12), at(b, 0.88, 0.88)), b.width() * 0.12,
                       b.width() * 0.12);
      break;
    case Symbol::circle:
      p.addEllipse(QRectF(at(b, 0.1, 0.1), at(b, 0.9, 0.9)));
      break;
    case Symbol::scribble:
      p.moveTo(at(b, 0.05, 0.7));
      p.cubicTo(at(b, 0.2, 0.1), at(b, 0.4, 0.1), at(b, 0.45, 0.5));
      p.cubicTo(at(b, 0.5, 0.9), at(b, 0.7, 0.9), at(b, 0.95, 0.3));
      break;
    case Symbol::film:
      p.addRoundedRect(QRectF(at(b, 0.15, 0.05), at(b, 0.85, 0.95)), b.width() * 0.08,
                       b.width() * 0.08);
      p.moveTo(at(b, 0.32, 0.05));
      p.lineTo(at(b, 0.32, 0.95));
      p.moveTo(at(b, 0.68, 0.05));
      p.lineTo(at(b, 0.68, 0.95));
      p.moveTo(at(b, 0.32, 0.5));
      p.lineTo(at(b, 0.68, 0.5));
      break;
    case Symbol::codeBrackets:
      p.moveTo(at(b, 0.3, 0.25));
      p.lineTo(at(b, 0.05, 0.5));
      p.lineTo(at(b, 0.3, 0.75));
      p.moveTo(at(b, 0.7, 0.25));
      p.lineTo(at(b, 0.95, 0.5));
      p.lineTo(at(b, 0.7, 0.75));
      p.moveTo(at(b, 0.58, 0.15));
      p.lineTo(at(b, 0.42, 0.85));
      break;
    case Symbol::squareStack:
      p.addRoundedRect(QRectF(at(b, 0.05, 0.05), at(b, 0.65, 0.65)), b.width() * 0.08,
                       b.width() * 0.08);
      p.moveTo(at(b, 0.8, 0.2));
      p.lineTo(at(b, 0.8, 0.8));
      p.lineTo(at(b, 0.2, 0.8));
      p.moveTo(at(b, 0.95, 0.35));
      p.lineTo(at(b, 0.95, 0.95));
      p.lineTo(at(b, 0.35, 0.95));
      break;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(p);
  painter.restore();
}

}  // namespace InspectorGlyphs
