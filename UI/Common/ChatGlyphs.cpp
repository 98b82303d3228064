#include "UI/Common/ChatGlyphs.h"

#include "UI/Common/LibraryGlyphs.h"
#include "UI/Common/TimelineSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ChatGlyphs {

void paint(QPainter& p, const QString& symbol, const QRectF& box, const QColor& colour,
           double weight) {
  // Shapes other tables already draw come from there.
  if (symbol == QStringLiteral("play.fill") || symbol == QStringLiteral("pause.fill")) {
    TimelineSymbols::paint(p, symbol, box, colour);
    return;
  }
  if (symbol == QStringLiteral("checkmark")) {
    LibraryGlyphs::paintNamed(p, symbol, box, colour, weight);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double l = box.left(), t = box.top(), w = box.width(), h = box.height();
  const auto at = [&](double x, double y) { return QPointF(l + x * w, t + y * h); };
  if (symbol == QStringLiteral("arrow.up")) {
    p.drawLine(at(0.5, 0.85), at(0.5, 0.15));
    p.drawPolyline(QList<QPointF>{at(0.18, 0.45), at(0.5, 0.15), at(0.82, 0.45)});
  } else if (symbol == QStringLiteral("stop.fill")) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(at(0.2, 0.2), at(0.8, 0.8)), w * 0.08, w * 0.08);
  } else if (symbol == QStringLiteral("hourglass")) {
    p.drawPolygon(QList<QPointF>{at(0.25, 0.12), at(0.75, 0.12), at(0.25, 0.88), at(0.75, 0.88)});
  } else if (symbol == QStringLiteral("xmark")) {
    p.drawLine(at(0.2, 0.2), at(0.8, 0.8));
    p.drawLine(at(0.8, 0.2), at(0.2, 0.8));
  } else if (symbol == QStringLiteral("arrow.clockwise")) {
    // A circle open at the upper right, its head at the top turning right.
    p.drawArc(QRectF(at(0.15, 0.15), at(0.85, 0.85)), 100 * 16, 300 * 16);
    p.drawPolyline(QList<QPointF>{at(0.32, 0.03), at(0.46, 0.155), at(0.32, 0.28)});
  } else if (symbol == QStringLiteral("chevron.right")) {
    p.drawPolyline(QList<QPointF>{at(0.35, 0.15), at(0.7, 0.5), at(0.35, 0.85)});
  } else if (symbol == QStringLiteral("arrow.turn.down.right")) {
    p.drawPolyline(QList<QPointF>{at(0.2, 0.15), at(0.2, 0.65), at(0.85, 0.65)});
    p.drawPolyline(QList<QPointF>{at(0.62, 0.42), at(0.85, 0.65), at(0.62, 0.88)});
  } else if (symbol == QStringLiteral("plus.bubble")) {
    p.drawRoundedRect(QRectF(at(0.08, 0.12), at(0.92, 0.75)), w * 0.18, w * 0.18);
    p.drawLine(at(0.3, 0.75), at(0.22, 0.95));
    p.drawLine(at(0.5, 0.28), at(0.5, 0.6));
    p.drawLine(at(0.34, 0.44), at(0.66, 0.44));
  } else if (symbol == QStringLiteral("sidebar.left")) {
    p.drawRoundedRect(QRectF(at(0.06, 0.16), at(0.94, 0.84)), w * 0.12, w * 0.12);
    p.drawLine(at(0.38, 0.16), at(0.38, 0.84));
  } else if (symbol == QStringLiteral("paperclip") || symbol == QStringLiteral("link")) {
    p.drawRoundedRect(QRectF(at(0.1, 0.35), at(0.6, 0.65)), h * 0.15, h * 0.15);
    p.drawRoundedRect(QRectF(at(0.4, 0.35), at(0.9, 0.65)), h * 0.15, h * 0.15);
  } else if (symbol == QStringLiteral("film") || symbol == QStringLiteral("square.stack")) {
    p.drawRect(QRectF(at(0.15, 0.2), at(0.85, 0.8)));
    p.drawLine(at(0.35, 0.2), at(0.35, 0.8));
    p.drawLine(at(0.65, 0.2), at(0.65, 0.8));
  } else if (symbol == QStringLiteral("waveform") || symbol == QStringLiteral("waveform.path")) {
    const double xs[] = {0.15, 0.32, 0.5, 0.68, 0.85};
    const double hs[] = {0.2, 0.35, 0.45, 0.3, 0.15};
    for (int i = 0; i < 5; ++i) p.drawLine(at(xs[i], 0.5 - hs[i]), at(xs[i], 0.5 + hs[i]));
  } else if (symbol == QStringLiteral("mic")) {
    p.drawRoundedRect(QRectF(at(0.36, 0.05), at(0.64, 0.6)), w * 0.14, w * 0.14);
    p.drawArc(QRectF(at(0.2, 0.25), at(0.8, 0.75)), 180 * 16, 180 * 16);
    p.drawLine(at(0.5, 0.75), at(0.5, 0.95));
  } else if (symbol == QStringLiteral("scissors")) {
    p.drawEllipse(QRectF(at(0.1, 0.6), at(0.35, 0.85)));
    p.drawEllipse(QRectF(at(0.65, 0.6), at(0.9, 0.85)));
    p.drawLine(at(0.3, 0.62), at(0.75, 0.12));
    p.drawLine(at(0.7, 0.62), at(0.25, 0.12));
  } else if (symbol == QStringLiteral("checkmark.seal") ||
             symbol == QStringLiteral("checkmark.rectangle.stack")) {
    p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
    p.drawPolyline(QList<QPointF>{at(0.32, 0.5), at(0.45, 0.64), at(0.7, 0.36)});
  } else if (symbol == QStringLiteral("music.note")) {
    p.drawEllipse(QRectF(at(0.2, 0.65), at(0.45, 0.88)));
    p.drawLine(at(0.45, 0.76), at(0.45, 0.12));
    p.drawLine(at(0.45, 0.12), at(0.8, 0.25));
  } else if (symbol == QStringLiteral("textformat") ||
             symbol == QStringLiteral("captions.bubble")) {
    p.drawLine(at(0.2, 0.2), at(0.8, 0.2));
    p.drawLine(at(0.5, 0.2), at(0.5, 0.85));
  } else if (symbol == QStringLiteral("slider.horizontal.3")) {
    // Three rails, each with its knob at another place.
    const double ys[] = {0.22, 0.5, 0.78};
    const double knobs[] = {0.68, 0.32, 0.56};
    for (int i = 0; i < 3; ++i) {
      p.drawLine(at(0.08, ys[i]), at(0.92, ys[i]));
      p.setBrush(colour);
      p.drawEllipse(at(knobs[i], ys[i]), w * 0.09, h * 0.09);
      p.setBrush(Qt::NoBrush);
    }
  } else if (symbol == QStringLiteral("person.wave.2") ||
             symbol == QStringLiteral("waveform.and.person.filled")) {
    // A head and shoulders, two arcs of voice to its right.
    p.drawEllipse(QRectF(at(0.14, 0.14), at(0.42, 0.44)));
    p.drawArc(QRectF(at(0.04, 0.52), at(0.52, 1.1)), 0, 180 * 16);
    p.drawArc(QRectF(at(0.5, 0.22), at(0.7, 0.58)), -60 * 16, 120 * 16);
    p.drawArc(QRectF(at(0.56, 0.1), at(0.9, 0.7)), -60 * 16, 120 * 16);
  } else if (symbol == QStringLiteral("thermometer.sun")) {
    // A thermometer with its bulb, and a small sun beside it.
    p.drawRoundedRect(QRectF(at(0.2, 0.08), at(0.36, 0.66)), w * 0.08, w * 0.08);
    p.setBrush(colour);
    p.drawEllipse(QRectF(at(0.14, 0.62), at(0.42, 0.92)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(at(0.6, 0.22), at(0.84, 0.46)));
    for (int i = 0; i < 8; ++i) {
      const double a = i * 3.14159265358979 / 4;
      const QPointF c = at(0.72, 0.34);
      p.drawLine(c + QPointF(std::cos(a) * w * 0.17, std::sin(a) * h * 0.17),
                 c + QPointF(std::cos(a) * w * 0.24, std::sin(a) * h * 0.24));
    }
  } else if (symbol == QStringLiteral("tortoise")) {
    // A domed shell on four short legs, the head out in front.
    p.drawChord(QRectF(at(0.12, 0.3), at(0.76, 0.9)), 0, 180 * 16);
    p.drawLine(at(0.24, 0.6), at(0.2, 0.76));
    p.drawLine(at(0.64, 0.6), at(0.68, 0.76));
    p.drawEllipse(QRectF(at(0.76, 0.4), at(0.94, 0.58)));
  } else if (symbol == QStringLiteral("scope")) {
    p.drawEllipse(QRectF(at(0.15, 0.15), at(0.85, 0.85)));
    p.drawLine(at(0.5, 0.05), at(0.5, 0.3));
    p.drawLine(at(0.5, 0.7), at(0.5, 0.95));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(at(0.35, 0.35), at(0.65, 0.65)));
  }
  p.restore();
}

}  // namespace ChatGlyphs
