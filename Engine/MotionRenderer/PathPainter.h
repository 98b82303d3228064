#pragma once
// The painter of path layers: a polyline given in frame fractions (y
// down), optionally closed, smoothed into a uniform Catmull-Rom curve and
// trimmed to an animated fraction of its length (line drawing), stroked at
// its absolute canvas position. The layer is drawn on the canvas, which is
// its box (the compositor gives it); the picture's pixels cover only what
// the stroke can reach, so a thin line does not cost a canvas of pixels.
//
// Paths are not cached: the trim changes them every frame.
//
// Thread contract: pure functions; any thread.

#include "Engine/MotionRenderer/MotionPainters.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace MotionRenderer {

// The stroke, or nothing: fewer than 2 usable points (entries with fewer
// than two numbers are skipped), a trim of 0.001 or less.
std::optional<Picture> pathLayer(const MotionLayer& layer, QSize canvas, double time);

// The layer's points on the canvas, closed and smoothed as the layer asks
// and trimmed at `time`: what pathLayer strokes (empty when it draws
// nothing).
QList<QPointF> pathPoints(const MotionLayer& layer, QSize canvas, double time);

// A uniform Catmull-Rom spline through `points`, 12 samples a segment and
// the last point: 12 (n − 1) + 1 points through every given one. Fewer than
// 3 points come back unchanged.
QList<QPointF> smoothed(const QList<QPointF>& points);

// The first `fraction` of the polyline's length; a single point, or a line
// of length 0, comes back unchanged.
QList<QPointF> truncate(const QList<QPointF>& points, double fraction);

}  // namespace MotionRenderer
