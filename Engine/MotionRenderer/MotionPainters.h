#pragma once
// The painters of the layer kinds that are drawn rather than decoded: text,
// letters, text units, rect and circle shapes, paths and library pictures.
// realPainters() is the set with every slot filled by this folder's
// painters; it is what every render uses unless its caller hands another
// set (a test's stand-in). An empty slot draws nothing: such layers are left
// out of the frame and the rest of it is drawn.
//
// Pictures are in the painter's local coordinates (top-left origin, y down,
// canvas pixels): a text block or a picture with its box at (0, 0), a shape
// with its body at (0, 0, w, h) and its shadow and stroke margins reaching
// into negative coordinates, a path at its canvas position (its box is the
// canvas, whatever part of it the picture covers).
//
// Thread contract: a set is a plain value, handed down each render call;
// the painters themselves run on any thread.

#include "Engine/Model/MotionLayer.h"
#include "Engine/MotionRenderer/MotionPicture.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace MotionRenderer {

// A picture with the box the placement anchors on (units painter).
struct BoxedPicture {
  Picture picture;
  QRectF box;
};

struct Painters {
  // text: the text block at `time`, or nothing (no text, empty text).
  std::function<std::optional<Picture>(const MotionLayer&, QSize canvas, double time)> text;
  // text with a `unit`: the units at `time` and their box.
  std::function<std::optional<BoxedPicture>(const MotionLayer&, QSize canvas, double time)> units;
  // text delivered letter by letter.
  std::function<std::optional<Picture>(const MotionLayer&, QSize canvas, double time)> letters;
  // rect and circle at their nominal size (shapeSize).
  std::function<std::optional<Picture>(const MotionLayer&, QSize canvas, double time)> shape;
  // path: the stroke at its canvas position.
  std::function<std::optional<Picture>(const MotionLayer&, QSize canvas, double time)> path;
  // image: the picture file scaled to `sizeRel` × the canvas width.
  std::function<std::optional<Picture>(const QUrl&, const MotionLayer&, QSize canvas)> image;
};

// Every slot filled with the real painters (TextPainter, ShapePainter),
// made once.
const Painters& realPainters();

// The nominal pixel size of a rect or circle at `time`: width = W ×
// (`widthRel`, else `sizeRel`) × max(width ramp, 0); height = H × `heightRel`
// when set, else W × `sizeRel`, then × max(height ramp, 0) (ramps with base
// 1). Nothing when a side is below 0.5; otherwise each side rounded half
// away from zero and at least 1.
std::optional<QSizeF> shapeSize(const MotionLayer& layer, QSize canvas, double time);

}  // namespace MotionRenderer
