#include "Design/Motion.h"

#include "Platform/UserDefaults.h"
#include "support/AnimationClock.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(MotionCurve, CubicCurvesHoldTheirShapeAtStartHalfAndEnd) {
  const struct {
    const char* name;
    MotionCurve curve;
    double half;  // the value at half the duration
  } cases[] = {
      {"linear", MotionCurve::linear(), 0.5},
      {"ease-in", MotionCurve::easeIn(), 0.3154},
      {"ease-out", MotionCurve::easeOut(), 0.6846},
      {"ease-in-out", MotionCurve::easeInOut(), 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.curve.at(0, 0.2), 0);
    EXPECT_NEAR(c.curve.at(0.1, 0.2), c.half, 0.002);
    EXPECT_EQ(c.curve.at(0.2, 0.2), 1);
    EXPECT_EQ(c.curve.at(5, 0.2), 1);
    // Never leaves 0...1 and never goes back.
    double last = 0;
    for (int i = 0; i <= 100; ++i) {
      const double v = c.curve.at(0.2 * i / 100, 0.2);
      EXPECT_GE(v, last - 1e-9);
      EXPECT_LE(v, 1.0);
      last = v;
    }
  }
  // Ease-in and ease-out mirror each other.
  for (double x : {0.1, 0.25, 0.4, 0.7}) {
    EXPECT_NEAR(MotionCurve::easeIn().at(x, 1) + MotionCurve::easeOut().at(1 - x, 1), 1, 0.002);
  }
}

TEST(MotionCurve, SpringSettlesWithinItsResponseAndOvershootsNoMoreThanItsDampingAllows) {
  const struct {
    double response;
    double damping;
    bool settledByResponse;  // within 1 % of the end once `response` has passed
  } cases[] = {
      {0.52, 0.86, true}, {0.34, 0.86, true}, {0.55, 0.86, true}, {0.5, 0.85, true},
      {0.3, 1.0, false},  {0.4, 0.5, false},  {0.4, 1.4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.response << " s, damping " << c.damping);
    const MotionCurve spring = MotionCurve::spring(c.response, c.damping);
    const double bound =
        c.damping < 1
            ? std::exp(-std::numbers::pi * c.damping / std::sqrt(1 - c.damping * c.damping))
            : 0;
    double peak = 0;
    const double settle = spring.settleSeconds();
    for (int ms = 0; ms <= int(settle * 1000) + 50; ++ms) {
      const double v = spring.at(ms / 1000.0, 0);
      peak = std::max(peak, v);
      if (c.settledByResponse && ms >= int(c.response * 1000)) EXPECT_NEAR(v, 1, 0.01) << ms;
    }
    EXPECT_EQ(spring.at(0, 0), 0);
    EXPECT_LE(peak - 1, bound + 1e-9);
    if (c.damping < 1) EXPECT_GT(peak - 1, bound * 0.5);  // it does overshoot
    // From its settle time on it rests exactly on the end, having come
    // within 0.1 % of it.
    EXPECT_NEAR(spring.at(settle - 0.001, 0), 1, 1.5e-3);
    EXPECT_EQ(spring.at(settle, 0), 1);
    EXPECT_LT(settle, 4 * c.response);
  }
}

TEST(AnimatedValue, FollowsTheTestClockThroughItsDelayAndDuration) {
  AnimationClock clock;
  AnimatedValue v(0);
  QSignalSpy changed(&v, &AnimatedValue::changed);
  QSignalSpy finished(&v, &AnimatedValue::finished);
  v.to(1, MotionTiming::easeOut(0.35).after(0.10));
  clock.advance(0);
  EXPECT_EQ(v.value(), 0);
  EXPECT_TRUE(v.isRunning());
  clock.advance(100);  // the delay: nothing moves yet
  EXPECT_EQ(v.value(), 0);
  clock.advance(175);  // half of the fade
  EXPECT_NEAR(v.value(), MotionCurve::easeOut().at(0.175, 0.35), 0.01);
  EXPECT_GT(v.value(), 0.6);
  clock.advance(175);
  EXPECT_EQ(v.value(), 1);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(v.isRunning());
  EXPECT_EQ(changed.last().first().toDouble(), 1.0);
}

TEST(AnimatedValue, ANewTargetStartsFromWhatIsShown) {
  AnimationClock clock;
  AnimatedValue v(0);
  v.to(10, MotionTiming::linear(0.2));
  clock.advance(0);
  clock.advance(100);
  EXPECT_NEAR(v.value(), 5, 0.2);
  const double shown = v.value();
  v.to(0, MotionTiming::linear(0.2));
  clock.advance(0);
  EXPECT_NEAR(v.value(), shown, 1e-9);
  clock.advance(100);
  EXPECT_NEAR(v.value(), shown / 2, 0.2);
  // The same target again does not restart the change.
  v.to(0, MotionTiming::linear(0.2));
  clock.advance(100);
  EXPECT_EQ(v.value(), 0);
}

TEST(AnimatedValue, SpringRunsUntilItSettles) {
  AnimationClock clock;
  AnimatedValue v(0);
  const MotionTiming t = MotionTiming::spring(0.52, 0.86);
  v.to(100, t);
  clock.advance(0);
  clock.advance(260);
  EXPECT_NEAR(v.value(), 100 * MotionCurve::spring(0.52, 0.86).at(0.26, 0), 0.5);
  clock.advance(260);
  EXPECT_NEAR(v.value(), 100, 1);
  clock.advanceTo(int(std::ceil(t.totalSeconds() * 1000)) + 20);
  EXPECT_EQ(v.value(), 100);
  EXPECT_FALSE(v.isRunning());
}

TEST(AnimatedValue, InstantSwitchAndReduceMotionSettingJumpToTheEnd) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
  const bool before = Motion::instant();
  EXPECT_FALSE(Motion::reduceMotion(defaults));  // off unless the user set it

  Motion::setReduceMotion(defaults, true);
  EXPECT_TRUE(Motion::instant());
  EXPECT_TRUE(defaults.boolValue(QStringLiteral("qor.reduceMotion")));
  AnimatedValue v(0);
  QSignalSpy changed(&v, &AnimatedValue::changed);
  QSignalSpy finished(&v, &AnimatedValue::finished);
  v.to(1, MotionTiming::easeInOut(0.3).after(0.1));
  EXPECT_EQ(v.value(), 1);
  EXPECT_FALSE(v.isRunning());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(finished.count(), 1);

  Motion::setReduceMotion(defaults, false);
  EXPECT_FALSE(Motion::instant());
  Motion::applyUserSetting(defaults);
  EXPECT_FALSE(Motion::instant());
  Motion::setInstant(before);
}

TEST(Motion, MixesNumbersAndColours) {
  EXPECT_EQ(Motion::mix(2.0, 4.0, 0.5), 3.0);
  EXPECT_EQ(Motion::mix(QColor(0, 0, 0, 0), QColor(200, 100, 50, 254), 0.5).name(QColor::HexArgb),
            QColor(100, 50, 25, 127).name(QColor::HexArgb));
  EXPECT_EQ(Motion::mix(QColor(Qt::red), QColor(Qt::blue), 0), QColor(Qt::red));
  EXPECT_EQ(Motion::mix(QColor(Qt::red), QColor(Qt::blue), 1), QColor(Qt::blue));
}

}  // namespace
