// Ramp timing and easing: progress with loops, the easing shapes, the
// bezier solve, springs, chaining of several ramps on one property,
// geometric scale and the wiggle.

#include "Engine/Motion/MotionEasing.h"
#include "Engine/Motion/MotionRamps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Easing = MotionAnimation::Easing;
using Property = MotionAnimation::Property;

MotionAnimation ramp(Property property, double from, double to, double start, double end,
                     Easing easing = Easing::linear) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.startSec = start;
  a.endSec = end;
  a.easing = easing;
  return a;
}

MotionAnimation looping(bool pingPong, bool loop = true) {
  MotionAnimation a = ramp(Property::x, 0, 1, 0, 1);
  a.loop = loop;
  a.pingPong = pingPong;
  return a;
}

}  // namespace

TEST(MotionRamps, ProgressOfPlainLoopingAndPingPongRamps) {
  struct Case {
    const char* name;
    MotionAnimation ramp;
    double t;
    double want;
  };
  MotionAnimation reversed = ramp(Property::x, 0, 1, 2, 1, Easing::easeIn);
  const Case cases[] = {
      {"before the start", ramp(Property::x, 0, 1, 1, 2), 0.5, 0},
      {"middle", ramp(Property::x, 0, 1, 1, 2), 1.5, 0.5},
      {"after the end holds", ramp(Property::x, 0, 1, 1, 2), 9, 1},
      {"zero length is done at once", ramp(Property::x, 0, 1, 1, 1, Easing::easeIn), 0, 1},
      {"reversed is done at once, easing skipped", reversed, 0, 1},
      {"loop first cycle", looping(false), 0.25, 0.25},
      {"loop second cycle", looping(false), 1.25, 0.25},
      {"loop back at 0 at the end", looping(false), 1, 0},
      {"loop at its start", looping(false), 0, 0},
      {"loop before its start", looping(false), -0.5, 0},
      {"ping-pong runs odd cycles backwards", looping(true), 1.25, 0.75},
      {"ping-pong at the end of the first cycle", looping(true), 1, 1},
      {"ping-pong third cycle forwards", looping(true), 2.25, 0.25},
      {"ping-pong without loop is a plain ramp", looping(true, false), 1.25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(MotionRamps::progress(c.ramp, c.t), c.want);
  }
}

TEST(MotionRamps, EasingShapesAtTheirMarks) {
  struct Case {
    const char* name;
    Easing easing;
    double x;
    double want;
  };
  const Case cases[] = {
      {"easeInOut middle", Easing::easeInOut, 0.5, 0.5},
      {"easeIn cube", Easing::easeIn, 0.5, 0.125},
      {"easeOut cube", Easing::easeOut, 0.5, 0.875},
      {"expoOut start", Easing::expoOut, 0, 0},
      {"expoOut end", Easing::expoOut, 1, 1},
      {"expoIn start", Easing::expoIn, 0, 0},
      {"expoIn end", Easing::expoIn, 1, 1},
      {"slam start", Easing::slam, 0, 0},
      {"slam end", Easing::slam, 1, 1},
      {"whip start", Easing::whip, 0, 0},
      {"whip middle", Easing::whip, 0.5, 0.5},
      {"whip end", Easing::whip, 1, 1},
      {"x clamped below", Easing::linear, -0.5, 0},
      {"x clamped above", Easing::easeIn, 1.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MotionEasing::shape(c.x, c.easing), c.want, 1e-12);
  }
}

TEST(MotionRamps, OvershootPeaksAtAQuarterAndSettles) {
  struct Case {
    const char* name;
    std::optional<double> by;
    double peak;
  };
  const Case cases[] = {
      {"default amount", std::nullopt, 1.08},
      {"capped at half", 0.7, 1.5},
      {"negative never passes the mark", -1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MotionEasing::shape(0.25, Easing::overshoot, std::nullopt, c.by), c.peak, 1e-12);
    EXPECT_NEAR(MotionEasing::shape(1, Easing::overshoot, std::nullopt, c.by), 1, 1e-12);
    double highest = 0;
    for (int i = 0; i <= 400; ++i)
      highest =
          std::max(highest, MotionEasing::shape(i / 400.0, Easing::overshoot, std::nullopt, c.by));
    EXPECT_NEAR(highest, c.peak, 1e-12);
  }
}

TEST(MotionRamps, BezierSolvesTheCssCurve) {
  // Identity control points: the curve is y = x, so the solve's own
  // tolerance shows directly.
  for (double x : {0.01, 0.1, 0.33, 0.5, 0.77, 0.99}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(MotionEasing::shape(x, Easing::bezier, QList<double>{0, 0, 1, 1}), x, 1e-5);
    // Absent points are the standard ease curve.
    EXPECT_DOUBLE_EQ(MotionEasing::shape(x, Easing::bezier),
                     MotionEasing::cubicBezier(x, 0.25, 0.1, 0.25, 1.0));
    // A list that is not exactly four numbers falls back to linear.
    EXPECT_DOUBLE_EQ(MotionEasing::shape(x, Easing::bezier, QList<double>{0.1, 0.9, 0.2}), x);
  }
  // The standard ease curve at its middle (reference value of the CSS curve).
  EXPECT_NEAR(MotionEasing::cubicBezier(0.5, 0.25, 0.1, 0.25, 1.0), 0.8024, 1e-3);
}

TEST(MotionRamps, SpringsFollowTheirDamping) {
  // Defaults: omega 10, zeta 0.5: overshoots by about 16 % and settles.
  double highest = 0;
  for (int i = 0; i <= 1000; ++i) highest = std::max(highest, MotionEasing::spring(i / 1000.0));
  EXPECT_NEAR(highest, 1.163, 0.002);
  EXPECT_NEAR(MotionEasing::spring(1), 1, 1e-6);
  EXPECT_EQ(MotionEasing::spring(0), 0);

  // Damping 20, stiffness 100: critically damped, never past the target.
  const double tau = 3 * 0.1;
  EXPECT_NEAR(MotionEasing::spring(0.1, 20, 100), 1 - std::exp(-10 * tau) * (1 + 10 * tau), 1e-12);
  for (int i = 0; i <= 100; ++i) EXPECT_LE(MotionEasing::spring(i / 100.0, 20, 100), 1.0);
  // Overdamped stays below the target and rises monotonically.
  double last = 0;
  for (int i = 1; i <= 100; ++i) {
    const double v = MotionEasing::spring(i / 100.0, 60, 100);
    EXPECT_GT(v, last);
    EXPECT_LT(v, 1.0);
    last = v;
  }
  // Damping 0 is raised to 0.1: a barely damped oscillation, not a division by 0.
  EXPECT_DOUBLE_EQ(MotionEasing::spring(0.3, 0, 100), MotionEasing::spring(0.3, 0.1, 100));
  // A ramp with spring easing uses its own parameters.
  MotionAnimation a = ramp(Property::x, 0, 1, 0, 1, Easing::spring);
  a.springDamping = 20;
  a.springStiffness = 100;
  EXPECT_DOUBLE_EQ(MotionRamps::progress(a, 0.1), MotionEasing::spring(0.1, 20, 100));
}

TEST(MotionRamps, ChainHoldsAndHandsOverBetweenRamps) {
  const QList<MotionAnimation> fadeInOut = {ramp(Property::opacity, 0, 1, 0, 0.5),
                                            ramp(Property::opacity, 1, 0, 2, 2.5),
                                            ramp(Property::x, 5, 6, 0, 1)};
  const QList<MotionAnimation> xRamp = {ramp(Property::x, 0.2, 0.8, 1, 2)};
  // Listed out of start order; the two at 1 s decide in list order.
  const QList<MotionAnimation> tied = {ramp(Property::y, 7, 7, 3, 4), ramp(Property::y, 1, 1, 1, 2),
                                       ramp(Property::y, 2, 2, 1, 2)};
  struct Case {
    const char* name;
    QList<MotionAnimation> ramps;
    Property property;
    double t;
    double want;
  };
  const Case cases[] = {
      {"no ramps: the base", {}, Property::x, 3, 0.25},
      {"before the first start: the base", xRamp, Property::x, 0.5, 0.25},
      {"x at its start", xRamp, Property::x, 1, 0.2},
      {"x half way", xRamp, Property::x, 1.5, 0.5},
      {"x at its end", xRamp, Property::x, 2, 0.8},
      {"x long after", xRamp, Property::x, 50, 0.8},
      {"hold between entrance and exit", fadeInOut, Property::opacity, 1.2, 1},
      {"just before the exit", fadeInOut, Property::opacity, 1.999, 1},
      {"after the exit", fadeInOut, Property::opacity, 3, 0},
      {"other properties ignored", fadeInOut, Property::scale, 1, 0.25},
      {"equal starts: the later in the list wins", tied, Property::y, 1.5, 2},
      {"a later ramp takes over with its own from", tied, Property::y, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MotionRamps::chain(c.ramps, c.property, 0.25, c.t), c.want, 1e-12);
  }
}

TEST(MotionRamps, ScaleInterpolatesGeometricallyFromARatioOfOneAndAHalf) {
  struct Case {
    const char* name;
    Property property;
    double from, to;
    double want;
  };
  const Case cases[] = {
      {"doubling is geometric", Property::scale, 1, 2, std::sqrt(2.0)},
      {"shrinking is geometric", Property::scaleX, 2, 1, std::sqrt(2.0)},
      {"ratio exactly 1.5", Property::scaleY, 1, 1.5, std::sqrt(1.5)},
      {"small ratio is linear", Property::scale, 1, 1.2, 1.1},
      {"from zero is linear", Property::scale, 0, 1, 0.5},
      {"negative end is linear", Property::scale, -1, 2, 0.5},
      {"not a scale property", Property::x, 1, 2, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<MotionAnimation> ramps = {ramp(c.property, c.from, c.to, 0, 1)};
    EXPECT_NEAR(MotionRamps::chain(ramps, c.property, 1, 0.5), c.want, 1e-12);
  }
}

TEST(MotionRamps, WiggleStaysWithinItsAmountAndOutlastsTheRamp) {
  MotionAnimation plain = ramp(Property::x, 0.2, 0.8, 0, 1);
  MotionAnimation wiggly = plain;
  wiggly.wiggleAmount = 0.02;
  wiggly.wiggleHz = 12;
  bool movedAfterEnd = false;
  double largest = 0;
  for (int i = 0; i <= 3000; ++i) {
    const double t = i / 1000.0;
    const double offset = MotionRamps::chain({wiggly}, Property::x, 0, t) -
                          MotionRamps::chain({plain}, Property::x, 0, t);
    largest = std::max(largest, std::abs(offset));
    if (t > 1 && std::abs(offset) > 1e-4) movedAfterEnd = true;
  }
  EXPECT_LE(largest, 0.02);
  EXPECT_GT(largest, 0.005);  // it does wiggle
  EXPECT_TRUE(movedAfterEnd);

  // A later ramp on the property ends the earlier one's wiggle.
  const QList<MotionAnimation> handedOver = {wiggly, ramp(Property::x, 0.3, 0.3, 2, 3)};
  EXPECT_DOUBLE_EQ(MotionRamps::chain(handedOver, Property::x, 0, 2.5), 0.3);
  // No wiggle without both a positive rate and a non-zero amount.
  MotionAnimation still = wiggly;
  still.wiggleHz = 0;
  EXPECT_DOUBLE_EQ(MotionRamps::chain({still}, Property::x, 0, 0.37),
                   MotionRamps::chain({plain}, Property::x, 0, 0.37));
}

TEST(MotionRamps, NoiseIsSmoothBetweenLatticeValues) {
  const double seed = MotionRamps::wiggleSeed(Property::x);
  EXPECT_GE(seed, -976);
  EXPECT_LE(seed, 976);
  EXPECT_EQ(seed, std::trunc(seed));
  EXPECT_NE(MotionRamps::wiggleSeed(Property::x), MotionRamps::wiggleSeed(Property::y));
  const auto h = [seed](double n) {
    const double v = std::sin(n * 127.1 + seed * 311.7) * 43758.5453;
    return 2 * (v - std::floor(v)) - 1;
  };
  EXPECT_DOUBLE_EQ(MotionRamps::noise(3.0, seed), h(3));
  EXPECT_NEAR(MotionRamps::noise(3.5, seed), (h(3) + h(4)) / 2, 1e-12);
  for (int i = -200; i <= 200; ++i) {
    const double v = MotionRamps::noise(i * 0.137, seed);
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 1);
  }
}
