#include "UI/Common/HomeGlyphs.h"

#include "Design/GlyphPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace HomeGlyphs {

void paint(QPainter& p, const QString& symbol, const QRectF& box, const QColor& colour,
           double weight) {
  const GlyphPainter g(p, box, colour, weight);
  const double w = box.width();
  auto at = [&g](double fx, double fy) { return g.at(fx, fy); };
  auto rect = [&g](double fx, double fy, double fw, double fh) { return g.rect(fx, fy, fw, fh); };
  if (symbol == QLatin1String("film")) {
    p.drawRoundedRect(rect(0.1, 0.18, 0.8, 0.64), w * 0.08, w * 0.08);
    p.drawLine(at(0.3, 0.18), at(0.3, 0.82));
    p.drawLine(at(0.7, 0.18), at(0.7, 0.82));
    p.drawLine(at(0.1, 0.5), at(0.3, 0.5));
    p.drawLine(at(0.7, 0.5), at(0.9, 0.5));
  } else if (symbol == QLatin1String("waveform")) {
    const double heights[] = {0.2, 0.5, 0.8, 0.45, 0.65, 0.3, 0.15};
    for (int i = 0; i < 7; ++i) {
      const double fx = 0.14 + i * 0.12, half = heights[i] / 2;
      p.drawLine(at(fx, 0.5 - half), at(fx, 0.5 + half));
    }
  } else if (symbol == QLatin1String("square.and.arrow.down")) {
    QPainterPath tray;
    tray.moveTo(at(0.32, 0.38));
    tray.lineTo(at(0.14, 0.38));
    tray.lineTo(at(0.14, 0.92));
    tray.lineTo(at(0.86, 0.92));
    tray.lineTo(at(0.86, 0.38));
    tray.lineTo(at(0.68, 0.38));
    p.drawPath(tray);
    p.drawLine(at(0.5, 0.06), at(0.5, 0.66));
    p.drawLine(at(0.32, 0.48), at(0.5, 0.66));
    p.drawLine(at(0.68, 0.48), at(0.5, 0.66));
  } else if (symbol == QLatin1String("xmark")) {
    p.drawLine(at(0.2, 0.2), at(0.8, 0.8));
    p.drawLine(at(0.8, 0.2), at(0.2, 0.8));
  } else if (symbol == QLatin1String("person") || symbol == QLatin1String("person.crop.circle")) {
    const bool circled = symbol != QLatin1String("person");
    const double s = circled ? 0.75 : 1.0, o = (1 - s) / 2;
    if (circled) p.drawEllipse(rect(0.04, 0.04, 0.92, 0.92));
    p.drawEllipse(rect(o + 0.33 * s, o + 0.1 * s, 0.34 * s, 0.34 * s));
    QPainterPath body;
    body.moveTo(at(o + 0.14 * s, o + 0.92 * s));
    body.cubicTo(at(o + 0.14 * s, o + 0.58 * s), at(o + 0.86 * s, o + 0.58 * s),
                 at(o + 0.86 * s, o + 0.92 * s));
    p.drawPath(body);
  } else if (symbol == QLatin1String("gearshape")) {
    g.strokeGear(0.34);
  } else if (symbol == QLatin1String("rectangle.portrait.and.arrow.right")) {
    QPainterPath door;
    door.moveTo(at(0.55, 0.3));
    door.lineTo(at(0.55, 0.1));
    door.lineTo(at(0.12, 0.1));
    door.lineTo(at(0.12, 0.9));
    door.lineTo(at(0.55, 0.9));
    door.lineTo(at(0.55, 0.7));
    p.drawPath(door);
    p.drawLine(at(0.36, 0.5), at(0.92, 0.5));
    p.drawLine(at(0.76, 0.34), at(0.92, 0.5));
    p.drawLine(at(0.76, 0.66), at(0.92, 0.5));
  } else if (symbol == QLatin1String("plus")) {
    p.drawLine(at(0.5, 0.12), at(0.5, 0.88));
    p.drawLine(at(0.12, 0.5), at(0.88, 0.5));
  } else if (symbol == QLatin1String("folder")) {
    QPainterPath folder;
    folder.moveTo(at(0.08, 0.22));
    folder.lineTo(at(0.4, 0.22));
    folder.lineTo(at(0.5, 0.32));
    folder.lineTo(at(0.92, 0.32));
    folder.lineTo(at(0.92, 0.84));
    folder.lineTo(at(0.08, 0.84));
    folder.closeSubpath();
    p.drawPath(folder);
  } else if (symbol == QLatin1String("square.stack")) {
    p.drawRoundedRect(rect(0.14, 0.34, 0.72, 0.56), w * 0.08, w * 0.08);
    p.drawLine(at(0.24, 0.2), at(0.76, 0.2));
    p.drawLine(at(0.34, 0.07), at(0.66, 0.07));
  } else if (symbol == QLatin1String("arrow.right")) {
    p.drawLine(at(0.12, 0.5), at(0.88, 0.5));
    p.drawLine(at(0.56, 0.18), at(0.88, 0.5));
    p.drawLine(at(0.56, 0.82), at(0.88, 0.5));
  } else if (symbol == QLatin1String("arrow.down.circle.fill")) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(rect(0.02, 0.02, 0.96, 0.96));
    p.setPen(QPen(Qt::black, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(at(0.5, 0.24), at(0.5, 0.74));
    p.drawLine(at(0.3, 0.54), at(0.5, 0.74));
    p.drawLine(at(0.7, 0.54), at(0.5, 0.74));
  }
}

}  // namespace HomeGlyphs
