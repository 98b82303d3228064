#pragma once
// The projects home's symbols, by their symbol names, drawn as small paths
// in a square box with the given colour (the icon theme's symbolic icons are
// SVG, which this build does not load):
//   "film", "waveform", "square.and.arrow.down", "xmark", "person",
//   "person.crop.circle", "gearshape", "rectangle.portrait.and.arrow.right",
//   "plus", "folder", "square.stack", "arrow.right", "arrow.down.circle.fill"
// An unknown name draws nothing. `weight` is the stroke width in pixels.
// Main thread (painting).

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace HomeGlyphs {

void paint(QPainter& painter, const QString& symbol, const QRectF& box, const QColor& colour,
           double weight = 1.3);

}  // namespace HomeGlyphs
