#pragma once
// The shell's symbols, drawn as small paths (the icon theme's symbolic
// icons are SVG, which this build does not load). Each fills or strokes the
// given square box in the given colour; the weight is the stroke width in
// pixels. Main thread (painting).

#include <QColor>
#include <QRectF>

class QPainter;

namespace ShellGlyphs {

enum class Symbol {
  xmark,                           // "xmark"
  trayAndArrowDown,                // "tray.and.arrow.down"
  exclamationmarkTriangleFill,     // "exclamationmark.triangle.fill": the triangle; the caller
                                   // draws the mark in the colour behind it
  plus,                            // "plus"
  musicNote,                       // "music.note"
  gearshape,                       // "gearshape"
  sidebarLeft,                     // "sidebar.left"
  externaldriveBadgeQuestionmark,  // "externaldrive.badge.questionmark": a drive, a "?" badge
  magnifyingglass,                 // "magnifyingglass"
  checkmarkCircleFill,             // "checkmark.circle.fill": the disc; the tick is cut out
};

void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour,
           double weight = 1.4);

}  // namespace ShellGlyphs
