#pragma once
// The units painter: the text painter's styled block (TextPainter) cut into
// units — letters, words or lines — each entering from a starting pose
// (offset in font sizes, scale, rotation, blur, opacity) at its own start
// time with its own easing. Each unit is a crop of the whole-text raster
// reaching halfway to its neighbours on its line and to the raster's edges
// at the ends of a line, the top line's to the raster's top and the bottom
// line's to its bottom, so it carries its share of pill, glow, outline and
// shadow. Nothing is cached here: the whole-text raster comes from the text
// cache and only the per-unit steps run per frame.
//
// Pictures: local coordinates (top-left origin, y down, canvas pixels); the
// box is the whole-text raster's extent at (0, 0), which the placement
// anchors on, while the picture reaches further by the units' travel.
//
// Thread contract: any thread.

#include "Engine/MotionRenderer/MotionPainters.h"

#include <QList>
#include <QRectF>

#include <optional>

namespace MotionRenderer {

// A unit's place in the whole-text raster: `glyph` is its horizontal
// extent across its line's band; `lineTop` and `lineBottom` bound its line
// (y down, so lineTop < lineBottom).
struct Tile {
  QRectF glyph;
  double lineTop = 0;
  double lineBottom = 0;
};

// The tiles of `layer`'s units, in text order, in the coordinates of its
// whole-text raster; nothing when the layout fails.
std::optional<QList<Tile>> unitTiles(const MotionLayer& layer, QSize canvas);

// The crop of every tile out of a raster of extent `extent`.
QList<QRectF> unitCrops(const QList<Tile>& tiles, const QRectF& extent);

// The start time of each of `count` units: `unitTimes` when given (past its
// end the last entry plus one stagger a unit), else the karaoke words'
// starts for word units, else k × stagger + `unitStartSec`.
QList<double> unitStartTimes(const MotionLayer& layer, int count);

// The scale of a unit starting at `from` at eased progress `e`: a
// geometric ramp q^(1 − e) for q ≥ 1.5 or ≤ 1 / 1.5, else linear; at
// least 0.001.
double unitScale(double from, double e);

// The units at `time` and their box; nothing when the text painter or the
// layout gives none.
std::optional<BoxedPicture> unitsLayer(const MotionLayer& layer, QSize canvas, double time);

}  // namespace MotionRenderer
