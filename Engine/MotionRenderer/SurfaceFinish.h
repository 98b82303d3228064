#pragma once
// The finish of a motion frame, once per frame after every layer and
// motion-blur sub-frame and before the frame leaves the renderer: a glow
// (the frame plus its blur) and a film grain that changes 30 times a
// second.
//
// Glow: when `glow` is above 0.001, the frame (edges repeated) blurred by
// `glowRadius` (24 when absent, at least 1; pixels at 1080 lines) and
// added at min(glow, 1).
// Grain: when `grain` is above 0.001, one grain field shifted per step
// n = round(time × 30) by (173.3 n mod 1024, 91.7 n mod 1024), soft-light
// blended over the frame, mixed with it at min(grain, 1) × 0.5 and kept
// where the frame has coverage. The same time gives the same grain in
// preview and export.
//
// Pure functions of their inputs; any thread.

#include "Engine/Model/MotionSurface.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <optional>

namespace MotionRenderer {

// The glow's blur radius in canvas pixels.
double glowRadiusPixels(const MotionSurface& surface, QSize canvas);

// The grain step of a time (half away from zero) and the field's shift for
// it (remainders keep the sign of n).
qint64 grainStep(double time);
QPointF grainShift(qint64 step);

// Applies the surface to `frame` (premultiplied ARGB32 of the canvas size)
// in place; nothing without a surface.
void applySurface(const std::optional<MotionSurface>& surface, QImage& frame, double time,
                  QSize canvas);

// The same pixels, worked out on the part of the frame that needs them: the
// frame is `outside` (one premultiplied pixel value, 0 for a transparent
// background) everywhere but in `layers`. Returns the part that may now
// differ from the transparent canvas, `layers` grown by the glow's reach
// (the whole frame where `outside` is not transparent and the finish
// changes it).
QRect applySurface(const std::optional<MotionSurface>& surface, QImage& frame, double time,
                   QSize canvas, const QRect& layers, QRgb outside);

}  // namespace MotionRenderer
