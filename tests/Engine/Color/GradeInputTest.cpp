#include "Engine/Effects/GradeCubes.h"
#include "Engine/Effects/GradeInput.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(GradeInput, AppliesLooseKeysWithinTheirRanges) {
  GradeSettings start;
  start.lutName = QStringLiteral("Silver");
  start.input = CameraLog::vlog;
  start.wheels.shadows = {10, 10, 10};
  start.wheels.midtones = {5, -5, 0};
  const struct {
    const char* name;
    const char* input;
    std::function<void(GradeSettings&)> expect;
  } cases[] = {
      {"empty", "{}", [](GradeSettings&) {}},
      {"exposure 9", R"({"exposure": 9})", [](GradeSettings& g) { g.exposure = 4; }},
      {"sliders limited", R"({"contrast": -300, "gain": 101, "tint": 12.5})",
       [](GradeSettings& g) {
         g.contrast = -100;
         g.gain = 100;
         g.tint = 12.5;
       }},
      {"lutMix -10", R"({"lutMix": -10})", [](GradeSettings& g) { g.lutMix = 0; }},
      {"empty lutName", R"({"lutName": ""})", [](GradeSettings& g) { g.lutName.reset(); }},
      {"a LUT not registered is kept", R"({"lutName": "Nowhere"})",
       [](GradeSettings& g) { g.lutName = QStringLiteral("Nowhere"); }},
      {"REC709", R"({"input": "REC709"})", [](GradeSettings& g) { g.input.reset(); }},
      {"none", R"({"input": "None"})", [](GradeSettings& g) { g.input.reset(); }},
      {"S-Log3", R"({"input": "S-Log3"})", [](GradeSettings& g) { g.input = CameraLog::slog3; }},
      {"an unknown log", R"({"input": "V_Log"})", [](GradeSettings& g) { g.input.reset(); }},
      {"wrong types", R"({"exposure": "2", "lutName": 3, "input": 1, "resetWheels": 1})",
       [](GradeSettings&) {}},
      {"shadows colour at 25", R"({"shadowsHex": "#1E6F7A"})",
       [](GradeSettings& g) {
         g.wheels.shadows = ColorWheels::offset(0x1E / 255.0, 0x6F / 255.0, 0x7A / 255.0, 25);
       }},
      {"amount limited", R"({"midtonesHex": "1E6F7A", "midtonesAmount": 400})",
       [](GradeSettings& g) {
         g.wheels.midtones = ColorWheels::offset(0x1E / 255.0, 0x6F / 255.0, 0x7A / 255.0, 100);
       }},
      {"empty shadows", R"({"shadowsHex": ""})",
       [](GradeSettings& g) {
         g.wheels.shadows = {0, 0, 0};
       }},
      {"not a colour", R"({"shadowsHex": "teal"})", [](GradeSettings&) {}},
      {"reset then colour", R"({"resetWheels": true, "highlightsHex": "#FF8800"})",
       [](GradeSettings& g) {
         g.wheels = ColorWheels{};
         g.wheels.highlights = ColorWheels::offset(1, 0x88 / 255.0, 0, 25);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GradeSettings got = start;
    GradeInput::apply(json(c.input), got);
    GradeSettings want = start;
    c.expect(want);
    EXPECT_EQ(got, want);
  }
}

TEST(GradeCubes, WheelKeysShareEvenSteps) {
  ColorWheels a;
  a.shadows = {7, -5, 0};
  ColorWheels b;
  b.shadows = {8, -6, 0};
  EXPECT_EQ(WheelsCube::key(a), QStringLiteral("wheels:8,-6,0,0,0,0,0,0,0"));
  EXPECT_EQ(WheelsCube::key(a), WheelsCube::key(b));
  EXPECT_EQ(WheelsCube::cube(a), WheelsCube::cube(b));
  // Zero offsets map every colour to itself.
  const ColorWheels zero;
  for (double v : {0.0, 0.3, 1.0}) {
    const auto out = WheelsCube::transform(zero, {v, 0.5, 1 - v});
    EXPECT_EQ(out, (ColorCubeCache::Colour{v, 0.5, 1 - v}));
  }
  // Midtone offsets move mid grey fully, black only partly.
  ColorWheels warm;
  warm.midtones = {100, 0, -100};
  EXPECT_NEAR(WheelsCube::transform(warm, {0.5, 0.5, 0.5})[0], 0.74, 1e-9);
}

TEST(GradeCubes, ColourKeysWrapHueAndSoftenEdges) {
  using ColorKey::Range;
  const Range all{0, 1};
  // Hue 350 ± 40 keys reds on both sides of 0 degrees.
  EXPECT_EQ(ColorKey::weight({1, 0, 0.1}, 350, 40, all, all, 0.02), 1);   // ~354°
  EXPECT_EQ(ColorKey::weight({1, 0.15, 0}, 350, 40, all, all, 0.02), 1);  // 9°
  EXPECT_EQ(ColorKey::weight({0, 1, 0}, 350, 40, all, all, 0.02), 0);     // 120°
  // A grey pixel has no saturation: a minimum above the edge width drops it.
  EXPECT_EQ(ColorKey::weight({0.5, 0.5, 0.5}, 0, 180, {0.2, 1}, all, 0.02), 0);
  // Softness 0.02: the hue edge falls off over 1 degree for a range of 40.
  EXPECT_NEAR(ColorKey::weight({1, 0, 0}, 39.7, 40, all, all, 0.02), 0.9, 1e-6);
  EXPECT_EQ(ColorKey::key(22, 20, {0.12, 0.78}, {0.14, 0.96}, 0.45),
            QStringLiteral("key:22,20,0.12,0.78,0.14,0.96,0.45"));
}

TEST(GradeCubes, TheCacheIsEmptiedWholeWhenFull) {
  ColorCubeCache::clear();
  const auto tiny = [] {
    return ColorCubeCache::make(2, [](ColorCubeCache::Colour c) { return c; });
  };
  for (int i = 0; i <= ColorCubeCache::kMaxEntries; ++i)
    ColorCubeCache::cached(QStringLiteral("test:%1").arg(i), tiny);
  EXPECT_EQ(ColorCubeCache::count(), ColorCubeCache::kMaxEntries + 1);
  ColorCubeCache::cached(QStringLiteral("test:next"), tiny);
  EXPECT_EQ(ColorCubeCache::count(), 1);
}

}  // namespace
