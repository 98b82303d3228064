#pragma once
// The library's symbols, drawn as small paths in the given square box and
// colour (the icon theme's symbolic icons are SVG, which this build does
// not load). Main thread (painting).

#include <QColor>
#include <QRectF>

class QPainter;

namespace LibraryGlyphs {

enum class Symbol {
  externaldrive,                    // "externaldrive": a drive's outline and its light
  externaldriveFillBadgeCheckmark,  // "externaldrive.fill.badge.checkmark": a filled drive,
                                    // a tick above its right end
};

void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour,
           double weight = 1.2);

}  // namespace LibraryGlyphs
