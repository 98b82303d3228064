#pragma once
// The four-pointed star that marks a bridge clip (a clip whose picture the
// video-generation service made). A plain shape: for a rectangle (points,
// y down) one closed outline of eight straight edges, centred, as large as
// the shorter side allows: tips at R = min(w, h) / 2 straight up, right,
// down and left of the centre, inner corners at 0.32 R on the diagonals.
// The outline starts at the top tip and turns clockwise on screen.

#include <QPainterPath>
#include <QRectF>

namespace SparkGlyph {

inline constexpr qreal kInnerRatio = 0.32;

QPainterPath path(const QRectF& rect);

}  // namespace SparkGlyph
