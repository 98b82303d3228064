#include "Engine/Model/ClipTransform.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace modeltest;

namespace {

using K = ClipTransform::Keyframe;

void expectResolved(const ClipTransform::Resolved& got, double scale, double x, double y) {
  EXPECT_NEAR(got.scale, scale, 1e-12);
  EXPECT_NEAR(got.x, x, 1e-12);
  EXPECT_NEAR(got.y, y, 1e-12);
}

TEST(ClipTransform, IdentityTolerance) {
  struct Case {
    const char* name;
    std::function<void(ClipTransform&)> change;
    bool identity;
  };
  const Case cases[] = {
      {"default", [](ClipTransform&) {}, true},
      {"scale within tolerance", [](ClipTransform& t) { t.scale = 1.00005; }, true},
      {"scale beyond tolerance", [](ClipTransform& t) { t.scale = 1.0002; }, false},
      {"still ramp", [](ClipTransform& t) { t.ramp = ClipTransform::Ramp{}; }, false},
      {"empty keyframes set in code", [](ClipTransform& t) { t.keyframes = QList<K>{}; }, false},
      {"flip", [](ClipTransform& t) { t.flipV = true; }, false},
      {"rotation", [](ClipTransform& t) { t.rotateDeg = -0.001; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipTransform t;
    c.change(t);
    EXPECT_EQ(t.isIdentity(), c.identity);
  }
}

TEST(ClipTransform, ResolvesKeyframesInStoredOrder) {
  ClipTransform t;
  t.scale = 9;  // ignored while keyframes are present
  t.ramp = ClipTransform::Ramp{};
  t.keyframes = QList<K>{{1, 1, 0, 0}, {3, 2, 0.5, -0.5}};
  expectResolved(t.resolved(0), 1, 0, 0);
  expectResolved(t.resolved(2), 1.5, 0.25, -0.25);
  expectResolved(t.resolved(10), 2, 0.5, -0.5);

  t.keyframes = QList<K>{{4, 3, 0.1, 0.2}};
  expectResolved(t.resolved(-100), 3, 0.1, 0.2);
  expectResolved(t.resolved(100), 3, 0.1, 0.2);

  // Two keyframes at one time: the first holds at that instant, the second
  // just after it.
  t.keyframes = QList<K>{{0, 1, 0, 0}, {2, 1, 0, 0}, {2, 3, 0, 0}, {4, 3, 0, 0}};
  expectResolved(t.resolved(2), 1, 0, 0);
  expectResolved(t.resolved(2.0000001), 3, 0, 0);

  // Keys are used in stored order, never sorted: the first stored pair
  // brackets 2, and past every bracket the last stored key applies.
  t.keyframes = QList<K>{{0, 1, 0, 0}, {3, 2, 0, 0}, {1, 5, 0, 0}};
  expectResolved(t.resolved(2), 1 + 2.0 / 3.0, 0, 0);
  expectResolved(t.resolved(4), 5, 0, 0);
  expectResolved(t.resolved(std::nan("")), 5, 0, 0);
}

TEST(ClipTransform, ResolvesRampEasings) {
  ClipTransform t;
  t.scale = 1;
  t.ramp = ClipTransform::Ramp{2, 1, -1, 0, 4, "easeInOut"};
  expectResolved(t.resolved(1), 1.125, 0.125, -0.125);  // u 0.25
  expectResolved(t.resolved(3), 1.875, 0.875, -0.875);  // u 0.75
  expectResolved(t.resolved(-1), 1, 0, 0);
  expectResolved(t.resolved(9), 2, 1, -1);
  t.ramp->easing = "bounce";
  expectResolved(t.resolved(1), 1.125, 0.125, -0.125);
  t.ramp->easing = "easeIn";
  expectResolved(t.resolved(2), 1.25, 0.25, -0.25);
  t.ramp->easing = "easeOut";
  expectResolved(t.resolved(2), 1.75, 0.75, -0.75);
  t.ramp->easing = "linear";
  expectResolved(t.resolved(1), 1.25, 0.25, -0.25);

  // A zero-length move jumps at its end.
  t.ramp = ClipTransform::Ramp{2, 1, 1, 2, 2, "linear"};
  expectResolved(t.resolved(1.999), 1, 0, 0);
  expectResolved(t.resolved(2), 2, 1, 1);
  // An end before the start also jumps at the end.
  t.ramp = ClipTransform::Ramp{2, 1, 1, 5, 3, "linear"};
  expectResolved(t.resolved(2.9), 1, 0, 0);
  expectResolved(t.resolved(3), 2, 1, 1);
  // NaN time gives the start of the move.
  t.ramp = ClipTransform::Ramp{2, 1, 1, 0, 1, "linear"};
  expectResolved(t.resolved(std::nan("")), 1, 0, 0);

  ClipTransform plain;
  plain.scale = 0.5;
  plain.x = 0.2;
  expectResolved(plain.resolved(7), 0.5, 0.2, 0);
}

TEST(ClipTransform, ReadsKeyframesWithoutEverFailing) {
  struct Case {
    const char* name;
    const char* json;
  };
  const Case dropped[] = {
      {"empty", R"({"scale": 2, "keyframes": []})"},
      {"bad key", R"({"scale": 2, "keyframes": [{"t": "a"}]})"},
      {"not an array", R"({"scale": 2, "keyframes": 5})"},
      {"element not an object", R"({"scale": 2, "keyframes": [{"t": 1}, 3]})"},
  };
  for (const Case& c : dropped) {
    SCOPED_TRACE(c.name);
    const ClipTransform t = ClipTransform::fromJson(readerOf(c.json));
    EXPECT_EQ(t.scale, 2);
    EXPECT_FALSE(t.keyframes.has_value());
  }
  const ClipTransform kept =
      ClipTransform::fromJson(readerOf(R"({"keyframes": [{"t": 2}, {"x": 0.5, "t": 1}]})"));
  ASSERT_TRUE(kept.keyframes.has_value());
  EXPECT_EQ(*kept.keyframes, (QList<K>{{2, 1, 0, 0}, {1, 1, 0.5, 0}}));
}

TEST(ClipTransform, RampDefaultsAndFailures) {
  const ClipTransform t = ClipTransform::fromJson(readerOf(R"({"ramp": {}})"));
  ASSERT_TRUE(t.ramp.has_value());
  EXPECT_EQ(*t.ramp, (ClipTransform::Ramp{1, 0, 0, 0, 1, "easeInOut"}));

  EXPECT_EQ(
      failureOf([] { ClipTransform::fromJson(readerOf(R"({"ramp": {"toScale": "a"}})", "t")); }),
      "t.ramp.toScale: expected a number");
  EXPECT_EQ(failureOf([] { ClipTransform::fromJson(readerOf(R"({"flipH": 1})", "t")); }),
            "t.flipH: expected a Boolean");
  EXPECT_EQ(failureOf([] { ClipTransform::fromJson(readerOf(R"({"ramp": 3})", "t")); }),
            "t.ramp: expected an object");
}

TEST(ClipTransform, WritesOptionalPartsOnlyWhenSet) {
  const QJsonObject plain = ClipTransform().toJson();
  EXPECT_EQ(plain.keys(), (QStringList{"flipH", "flipV", "rotateDeg", "scale", "x", "y"}));

  ClipTransform full;
  full.scale = 1.5;
  full.x = -0.25;
  full.y = 0.125;
  full.rotateDeg = 90;
  full.flipH = true;
  full.ramp = ClipTransform::Ramp{2, 0.1, 0.2, 0.5, 1.5, "easeOut"};
  full.keyframes = QList<K>{{0, 1, 0, 0}, {2, 1.2, 0.1, 0.1}};
  EXPECT_EQ(ClipTransform::fromJson(JsonReader(full.toJson())), full);
}

}  // namespace
