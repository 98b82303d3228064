#pragma once
// The chat column's symbols, by their symbol names ("arrow.up", "stop.fill",
// "xmark"…), drawn as small paths in a square box with the given colour.
// "play.fill" and "pause.fill" are the timeline's (TimelineSymbols),
// "checkmark" the library's (LibraryGlyphs). An unknown name draws a small
// dot. Main thread (painting).

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace ChatGlyphs {

void paint(QPainter& painter, const QString& symbol, const QRectF& box, const QColor& colour,
           double weight = 1.3);

}  // namespace ChatGlyphs
