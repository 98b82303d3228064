#pragma once
// The easing shapes of motion ramps: progress 0…1 in, eased value out. Every
// constant is exact, so preview, export, lint and meter agree to the bit.
// Pure functions, safe on any thread.

#include "Engine/Model/MotionAnimation.h"

#include <QList>

#include <optional>

namespace MotionEasing {

// The eased value of raw progress `x` (clamped to 0…1 first).
// bezier: `bez` = [x1, y1, x2, y2]; absent gives [0.25, 0.1, 0.25, 1.0]; a list
//   of any other length gives linear progress.
// overshoot: `overshootBy` absent gives 0.08, <= 0 gives 0, above 0.5 gives
//   0.5; the value peaks at 1 + that amount at x = 0.25 and settles at 1.
// spring: the default spring (damping 10, stiffness 100).
double shape(double x, MotionAnimation::Easing easing,
             const std::optional<QList<double>>& bez = std::nullopt,
             std::optional<double> overshootBy = std::nullopt);

// Spring response over the ramp, which spans three time units of the spring.
// Stiffness defaults to 100 (floored at 1), damping to 10 (floored at 0.1).
// Not renormalised: a soft spring ends slightly short of or past 1.
double spring(double x, std::optional<double> damping = std::nullopt,
              std::optional<double> stiffness = std::nullopt);

// The CSS cubic-bezier curve through (0,0), (x1,y1), (x2,y2), (1,1) at `x`:
// up to 8 Newton steps (tolerance 1e-5), then 24 bisections. A non-number x
// gives 0; x <= 0 gives 0 and x >= 1 gives 1.
double cubicBezier(double x, double x1, double y1, double x2, double y2);

double easeInOut(double x);
double expoOut(double x);
double expoIn(double x);

}  // namespace MotionEasing
