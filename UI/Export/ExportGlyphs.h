#pragma once
// The export views' symbols, drawn as small paths in a given square box and
// colour (the icon theme's symbolic icons are SVG, which this build does not
// load):
//   arrowUpRight          "arrow.up.right"
//   folder                "folder"
//   chevronUpChevronDown  "chevron.up.chevron.down"
// Main thread (painting).

#include <QColor>
#include <QRectF>

class QPainter;

namespace ExportGlyphs {

enum class Symbol { arrowUpRight, folder, chevronUpChevronDown };

// `weight` is the stroke width in pixels.
void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour,
           double weight);

}  // namespace ExportGlyphs
