#pragma once
// The painters of rect and circle layers: a rounded rectangle or an
// ellipse at the layer's nominal size (shapeSize) with its fill, an
// optional two-colour linear gradient, an outline centred on the edge and
// a drop shadow cast by the fill alone. The picture has the shape's body
// at (0, 0, w, h); outline and shadow margins (`pad` pixels) reach into
// negative coordinates and beyond w and h.
//
// Sizes given for a 1080-line frame (outline width, shadow blur and
// offset) are multiplied by canvas height / 1080. A fill colour that does
// not parse is white; an outline, shadow or gradient colour that does not
// parse drops that effect.
//
// Shapes are drawn once per key (shapeKey) and kept in shapeCache():
// animating a shape's width or height changes its key, moving or turning
// it does not.
//
// installShapePainters() fills the shape, path and image slots of a
// painter set and leaves the others as they are.
//
// Thread contract: any thread; pictures are private to the call until
// they are stored in the cache (own lock).

#include "Engine/MotionRenderer/MotionPainters.h"

#include <QString>

#include <optional>

namespace MotionRenderer {

// What a rect or circle layer draws at a time, worked out from its fields.
struct ShapeGeometry {
  QSizeF size;          // the body, whole pixels
  double corner = 0;    // corner radius in pixels (0 for a circle)
  double outline = 0;   // outline width in pixels, 0 without one
  bool shadow = false;  // the drop shadow applies
  int pad = 0;          // margin on every side
};

// Nothing when the layer has no size (shapeSize), or a size that is not a
// finite number of at most 32768 pixels a side.
std::optional<ShapeGeometry> shapeGeometry(const MotionLayer& layer, QSize canvas, double time);

// The cache key: kind, "WxH", corner "%.2f", fill, gradient or "-", angle
// "%.0f", outline colour or "-", outline width "%.1f", shadow colour or
// "-", "%.2f|%.1f|%.1f|%.1f" of the shadow's opacity, radius, x and y, and
// the canvas height "%.0f", joined with "|".
QString shapeKey(const MotionLayer& layer, const ShapeGeometry& geometry, QSize canvas);

// The rect or circle picture, or nothing (no size, no bitmap).
std::optional<Picture> shapeLayer(const MotionLayer& layer, QSize canvas, double time);

// Fills `painters`' shape, path and image slots.
void installShapePainters(Painters& painters);

}  // namespace MotionRenderer
