#pragma once
// The inspector's and the preview's symbols, drawn as small stroked paths in
// the given square box and colour (the symbolic icon theme is SVG, which
// this build does not load). `weight` is the stroke width in pixels.
// Main thread (painting).

#include <QColor>
#include <QRectF>

class QPainter;

namespace InspectorGlyphs {

enum class Symbol {
  xmark,                  // "xmark"
  chevronLeft,            // "chevron.left"
  chevronRight,           // "chevron.right"
  chevronUpDown,          // "chevron.up.chevron.down"
  link,                   // "link"
  scissors,               // "scissors"
  trash,                  // "trash"
  arrowLeftToLine,        // "arrow.left.to.line"
  arrowsOutward,          // "arrow.up.left.and.arrow.down.right"
  arrowsInward,           // "arrow.down.right.and.arrow.up.left"
  chevronUp,              // "chevron.up"
  chevronDown,            // "chevron.down"
  arrowCounterclockwise,  // "arrow.counterclockwise"
  personCropRectangle,    // "person.crop.rectangle"
  eyedropper,             // "eyedropper"
  waveform,               // "waveform"
  waveformBadgeMinus,     // "waveform.badge.minus"
  // The motion inspector's layer kinds.
  photo,         // "photo"
  textformat,    // "textformat"
  square,        // "square"
  circle,        // "circle"
  scribble,      // "scribble"
  film,          // "film"
  codeBrackets,  // "chevron.left.forwardslash.chevron.right"
  squareStack,   // "square.stack.3d.down.right"
};

void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour,
           double weight = 1.4);

}  // namespace InspectorGlyphs
