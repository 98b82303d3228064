#pragma once
// The library's symbols, drawn as small paths in the given square box and
// colour (the icon theme's symbolic icons are SVG, which this build does
// not load). Main thread (painting).

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace LibraryGlyphs {

enum class Symbol {
  externaldrive,                    // "externaldrive": a drive's outline and its light
  externaldriveFillBadgeCheckmark,  // "externaldrive.fill.badge.checkmark": a filled drive,
                                    // a tick above its right end
};

void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour,
           double weight = 1.2);

// A symbol by its name, as the library's tables carry it: "cloud",
// "cloud.fill", "icloud.and.arrow.down", "checkmark", "plus", "xmark",
// "xmark.circle.fill", "waveform", "square.grid.2x2", "square.grid.2x2.fill",
// "magnifyingglass", "externaldrive.fill", "externaldrive", and a folder for
// the folder kinds and any other name.
void paintNamed(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour,
                double weight = 1.2);

}  // namespace LibraryGlyphs
