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
  EXPECT_FALSE(Motion::reduceMotion(defaults, std::nullopt));  // off unless someone asks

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

// The user's choice wins; without one the desktop's "animations off" puts
// reduce motion on, and a desktop that says nothing leaves it off.
TEST(Motion, ReduceMotionFollowsTheDesktopUntilTheUserChooses) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
  const struct {
    const char* name;
    std::optional<bool> user;     // "qor.reduceMotion"
    std::optional<bool> desktop;  // the desktop's animations switch
    bool reduce;
  } cases[] = {
      {"nobody says", std::nullopt, std::nullopt, false},
      {"the desktop animates", std::nullopt, true, false},
      {"the desktop's animations are off", std::nullopt, false, true},
      {"the user keeps motion on a still desktop", false, false, false},
      {"the user asks on an animated desktop", true, true, true},
      {"the user asks where the desktop says nothing", true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.remove(QString::fromLatin1(Motion::kReduceMotionKey));
    if (c.user) defaults.setBool(QString::fromLatin1(Motion::kReduceMotionKey), *c.user);
    EXPECT_EQ(Motion::reduceMotion(defaults, c.desktop), c.reduce);
    EXPECT_EQ(Motion::userChoseReduceMotion(defaults), c.user.has_value());
  }
}

// A swing eases to its far end and back, on and on, each way with its own
// timing, and holds at rest once reduce motion is in force.
TEST(AnimatedValue, SwingsBackAndForthUntilToldOtherwise) {
  AnimationClock clock;
  AnimatedValue v(1);
  QSignalSpy finished(&v, &AnimatedValue::finished);
  v.swing(1, 0.45, MotionTiming::easeInOut(0.7));
  clock.advance(0);
  clock.advance(350);
  const double half = MotionCurve::easeInOut().at(0.35, 0.7);
  EXPECT_NEAR(v.value(), Motion::mix(1, 0.45, half), 1e-3);
  clock.advance(350);
  EXPECT_NEAR(v.value(), 0.45, 1e-3);
  clock.advance(350);  // on the way back
  EXPECT_NEAR(v.value(), Motion::mix(0.45, 1, half), 1e-3);
  clock.advance(350);
  clock.advance(350);  // and down again
  EXPECT_NEAR(v.value(), Motion::mix(1, 0.45, half), 1e-3);
  EXPECT_TRUE(v.isSwinging());
  EXPECT_EQ(finished.count(), 0);

  // A plain change ends the swing, from the value shown.
  const double shown = v.value();
  v.to(1, MotionTiming::easeOut(0.2));
  EXPECT_FALSE(v.isSwinging());
  clock.advance(0);
  clock.advance(100);
  EXPECT_NEAR(v.value(), Motion::mix(shown, 1, MotionCurve::easeOut().at(0.1, 0.2)), 1e-3);
  clock.advance(100);
  EXPECT_EQ(v.value(), 1);

  // Reduce motion coming into force mid-way: the way ends, then it rests.
  v.swing(1, 0.45, MotionTiming::easeInOut(0.7));
  clock.advance(0);
  clock.advance(200);
  Motion::setInstant(true);
  clock.advance(600);
  EXPECT_EQ(v.value(), 1);
  EXPECT_FALSE(v.isSwinging());
  EXPECT_FALSE(v.isRunning());
  // Already in force: no swing at all.
  v.swing(1, 0.45, MotionTiming::easeInOut(0.7));
  EXPECT_EQ(v.value(), 1);
  EXPECT_FALSE(v.isRunning());
  Motion::setInstant(false);
}

TEST(Motion, MixesNumbersAndColours) {
  EXPECT_EQ(Motion::mix(2.0, 4.0, 0.5), 3.0);
  EXPECT_EQ(Motion::mix(QColor(0, 0, 0, 0), QColor(200, 100, 50, 254), 0.5).name(QColor::HexArgb),
            QColor(100, 50, 25, 127).name(QColor::HexArgb));
  EXPECT_EQ(Motion::mix(QColor(Qt::red), QColor(Qt::blue), 0), QColor(Qt::red));
  EXPECT_EQ(Motion::mix(QColor(Qt::red), QColor(Qt::blue), 1), QColor(Qt::blue));
}

}  // namespace
