#pragma once
// The toolbar's symbols by the names the editor gives them, each a small
// painted outline (no icon theme carries these shapes), drawn in one colour
// inside a square. Unknown names draw nothing.
//
//   "cursorarrow"                                      pointer arrow
//   "rectangle.portrait.bottomhalf.inset.filled"       razor blade
//   "textformat"                                       letter T
//   "arrow.right.and.line.vertical.and.arrow.left"     snap: arrows meeting a line
//   "square.grid.3x1.below.line.grid.1x2"              magnet: a row of cells on a line
//   "minus", "plus", "play.fill", "pause.fill", "questionmark"
//   lane headers: "lock.fill", "lock.open", "eye", "eye.slash",
//     "speaker.wave.1", "speaker.slash.fill", "chevron.up.chevron.down"
//   clip tools: "speaker.wave.2", "waveform.badge.minus", "trash"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace TimelineSymbols {

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour);

}  // namespace TimelineSymbols
