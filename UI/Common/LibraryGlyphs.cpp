#include "UI/Common/LibraryGlyphs.h"

#include "Design/GlyphPainter.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>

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

namespace LibraryGlyphs {

namespace {

QPainterPath cloudPath(const GlyphPainter& g) {
  const QRectF b = g.box();
  QPainterPath path;
  path.addEllipse(QRectF(g.at(0.06, 0.42), QSizeF(b.width() * 0.36, b.height() * 0.36)));
  path.addEllipse(QRectF(g.at(0.26, 0.22), QSizeF(b.width() * 0.44, b.height() * 0.46)));
  path.addEllipse(QRectF(g.at(0.56, 0.38), QSizeF(b.width() * 0.38, b.height() * 0.38)));
  path.addRect(QRectF(g.at(0.24, 0.56), QSizeF(b.width() * 0.52, b.height() * 0.2)));
  return path.simplified();
}

}  // namespace

void paintNamed(QPainter& p, const QString& name, const QRectF& box, const QColor& colour,
                double weight) {
  if (name == QLatin1String("externaldrive.fill"))
    return paint(p, Symbol::externaldriveFillBadgeCheckmark, box, colour, weight);
  if (name == QLatin1String("externaldrive"))
    return paint(p, Symbol::externaldrive, box, colour, weight);
  GlyphPainter g(p, box, colour, weight);
  const double w = box.width();
  if (name == QLatin1String("cloud") || name == QLatin1String("icloud.and.arrow.down")) {
    p.drawPath(cloudPath(g));
    if (name.startsWith(QLatin1String("icloud"))) {
      p.drawLine(g.at(0.5, 0.42), g.at(0.5, 0.9));
      p.drawLine(g.at(0.36, 0.76), g.at(0.5, 0.9));
      p.drawLine(g.at(0.64, 0.76), g.at(0.5, 0.9));
    }
  } else if (name == QLatin1String("cloud.fill") || name == QLatin1String("icloud.fill")) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(cloudPath(g));
  } else if (name == QLatin1String("checkmark")) {
    QPainterPath tick;
    tick.moveTo(g.at(0.16, 0.54));
    tick.lineTo(g.at(0.4, 0.78));
    tick.lineTo(g.at(0.86, 0.24));
    p.drawPath(tick);
  } else if (name == QLatin1String("plus")) {
    p.drawLine(g.at(0.5, 0.12), g.at(0.5, 0.88));
    p.drawLine(g.at(0.12, 0.5), g.at(0.88, 0.5));
  } else if (name == QLatin1String("xmark")) {
    p.drawLine(g.at(0.18, 0.18), g.at(0.82, 0.82));
    p.drawLine(g.at(0.82, 0.18), g.at(0.18, 0.82));
  } else if (name == QLatin1String("xmark.circle.fill")) {
    QPainterPath disc;
    disc.addEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath cross;
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1.2, w * 0.12));
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath lines;
    lines.moveTo(g.at(0.34, 0.34));
    lines.lineTo(g.at(0.66, 0.66));
    lines.moveTo(g.at(0.66, 0.34));
    lines.lineTo(g.at(0.34, 0.66));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(disc.subtracted(stroker.createStroke(lines)));
  } else if (name == QLatin1String("waveform")) {
    const double heights[] = {0.2, 0.5, 0.8, 0.45, 0.65, 0.3};
    for (int i = 0; i < 6; ++i) {
      const double x = 0.12 + i * 0.15, h = heights[i] / 2;
      p.drawLine(g.at(x, 0.5 - h), g.at(x, 0.5 + h));
    }
  } else if (name.startsWith(QLatin1String("square.grid.2x2"))) {
    const bool filled = name.endsWith(QLatin1String(".fill"));
    if (filled) {
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
    }
    for (double fx : {0.08, 0.56})
      for (double fy : {0.08, 0.56})
        p.drawRoundedRect(g.rect(fx, fy, 0.36, 0.36), w * 0.08, w * 0.08);
  } else if (name == QLatin1String("magnifyingglass")) {
    p.drawEllipse(g.rect(0.1, 0.1, 0.56, 0.56));
    p.drawLine(g.at(0.6, 0.6), g.at(0.9, 0.9));
  } else {  // folders and whatever has no drawing of its own
    QPainterPath folder;
    folder.moveTo(g.at(0.06, 0.24));
    folder.lineTo(g.at(0.38, 0.24));
    folder.lineTo(g.at(0.46, 0.34));
    folder.lineTo(g.at(0.94, 0.34));
    folder.lineTo(g.at(0.94, 0.84));
    folder.lineTo(g.at(0.06, 0.84));
    folder.closeSubpath();
    if (name.endsWith(QLatin1String(".fill"))) {
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
    }
    p.drawPath(folder);
  }
}

}  // namespace LibraryGlyphs
