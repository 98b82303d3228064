#pragma once
// The matte of an effect's mask on one frame: a grey plane of the frame's
// size, 1 where the effect applies, 0 where the frame stays as it was.
// Shapes are placed by frame fractions (y from the top), subject mattes come
// from the caller already fitted to the frame, colour ranges are keyed from
// the frame itself; every kind can be feathered and inverted.
//
// Sizes that depend on resolution are per 1080 lines: at feather 1 a
// subject matte is blurred by 40 pixels per 1080 lines, a colour-range
// matte by 24, a rectangle by a quarter of its shorter side, and an ellipse
// fades over its whole radius.
//
// Thread contract: pure functions; any thread. The colour key reads the
// process-wide cube cache (its own lock).

#include "Engine/Model/EffectMask.h"
#include "Platform/Image/FloatImage.h"

#include <QPointF>
#include <QSize>

#include <optional>
#include <vector>

namespace EffectMatte {

// Where a shape mask lies on a frame of `extent` pixels (top-left origin,
// y down): its centre, its half sizes (each at least 1 pixel), its
// clockwise rotation on screen in degrees (0 for rectangles) and the radius
// of its feather blur (rectangles; 0 when no blur is due).
struct Shape {
  QPointF centre;
  double a = 1;  // half width, pixels
  double b = 1;  // half height, pixels
  double rotationDeg = 0;
  double blurRadius = 0;
};
Shape shape(const EffectMask& mask, QSize extent);

// The feather as used: clamped to 0...1, not-a-number as 0.
double featherFraction(const EffectMask& mask);

// Feather blur radii of subject and colour-range mattes on a frame
// `height` lines high; a radius of 0.3 pixel or less is not blurred.
double subjectFeather(const EffectMask& mask, int height);
double colorRangeFeather(const EffectMask& mask, int height);

}  // namespace EffectMatte

namespace ClipEffectRenderer {

// The matte of `mask` on a frame of `extent`: `subjectMask` is the frame's
// subject matte (a grey plane of the extent's size, 1 = subject) or null,
// `source` the frame itself or null. None when the extent is 1 pixel or
// less wide or high, when a subject mask has no subject matte, and when a
// colour-range mask has no frame.
std::optional<std::vector<float>> matte(const EffectMask& mask, QSize extent,
                                        const std::vector<float>* subjectMask,
                                        const Pixels::FloatImage* source);

}  // namespace ClipEffectRenderer
