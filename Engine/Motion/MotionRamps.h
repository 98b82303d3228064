#pragma once
// Time arithmetic of motion ramps: the eased progress of one ramp at a time,
// and the value of one property when several ramps chain on it. Times are
// seconds on the holder's clock (the layer's or the camera's).
//
// Pure functions, safe on any thread. The one run-dependent input of the
// original design, the wiggle seed, is a fixed hash here, so wiggles are the
// same in every frame, every export and every run.

#include "Engine/Model/MotionAnimation.h"

#include <QList>

namespace MotionRamps {

// Raw progress of `ramp` at `t`, before easing: (t - start) / (end - start)
// clamped to 0…1; with `loop`, the fractional part after the start (back at 0
// at each cycle's end); with `loop` and `pingPong`, odd cycles run backwards.
// A ramp whose end is not after its start has progress 1.
double rawProgress(const MotionAnimation& ramp, double t);

// The eased progress of `ramp` at `t`: its raw progress through its spring
// (with its own damping and stiffness) or its easing shape. A ramp whose end
// is not after its start gives 1 whatever its easing.
double progress(const MotionAnimation& ramp, double t);

// The value of `property` at `t` given the whole ramp list of a layer or the
// camera. Ramps of that property are taken in start order (ties in list
// order); each one started at or before `t` replaces the value with its own
// from→to interpolation, plus its wiggle. Before the first start: `base`.
double chain(const QList<MotionAnimation>& ramps, MotionAnimation::Property property, double base,
             double t);

// a→b at eased progress e. Scale, scaleX and scaleY between two positive
// ends at least 1.5 apart interpolate geometrically (equal ratios for equal
// steps); everything else linearly.
double interpolate(MotionAnimation::Property property, double a, double b, double e);
bool isScaleProperty(MotionAnimation::Property property);

// Smooth value noise in -1…1: a new lattice value at every whole x,
// smoothstep between them.
double noise(double x, double seed);

// The wiggle seed of a property, in -976…976: a fixed 64-bit hash of the
// property's JSON name, remainder by 977 keeping the sign.
double wiggleSeed(MotionAnimation::Property property);

}  // namespace MotionRamps
