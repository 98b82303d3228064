#include "Engine/Model/GradeSettings.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace modeltest;

namespace {

TEST(GradeSettings, NeutralityFollowsEachRule) {
  struct Case {
    const char* name;
    std::function<void(GradeSettings&)> change;
    bool neutral;
  };
  const Case cases[] = {
      {"default", [](GradeSettings&) {}, true},
      {"lut at full mix", [](GradeSettings& g) { g.lutName = "Film"; }, false},
      {"lut at zero mix",
       [](GradeSettings& g) {
         g.lutName = "Film";
         g.lutMix = 0;
       },
       true},
      {"mix without lut", [](GradeSettings& g) { g.lutMix = 40; }, true},
      {"skin protection only", [](GradeSettings& g) { g.skinProtect = 80; }, true},
      {"tiny exposure", [](GradeSettings& g) { g.exposure = 0.000001; }, false},
      {"NaN gain", [](GradeSettings& g) { g.gain = std::nan(""); }, false},
      {"camera input", [](GradeSettings& g) { g.input = CameraLog::slog3; }, false},
      {"negative zero wheel",
       [](GradeSettings& g) {
         g.wheels.midtones = {-0.0, 0, -0.0};
       },
       true},
      {"highlight wheel", [](GradeSettings& g) { g.wheels.highlights[2] = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GradeSettings g;
    c.change(g);
    EXPECT_EQ(g.isNeutral(), c.neutral);
  }
}

TEST(ColorWheels, OffsetTowardColour) {
  struct Case {
    const char* name;
    double r, g, b, amount;
    ColorWheels::Wheel expected;
  };
  const Case cases[] = {
      {"grey", 0.5, 0.5, 0.5, 80, {0, 0, 0}},
      {"red", 1, 0, 0, 25, {25, -6.750063500127, -6.750063500127}},
      {"blueish", 0.2, 0.4, 0.9, 40, {-15.29008, 0.50709, 40}},
      {"clamped", 1, 0, 0, 150, {100, -40.50038, -40.50038}},
      {"NaN colour", std::nan(""), 0, 0, 25, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = ColorWheels::offset(c.r, c.g, c.b, c.amount);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(w[i], c.expected[i], 1e-5);
  }
}

TEST(GradeSettings, ReadsTolerantlyAndFailsOnWrongTypes) {
  const GradeSettings empty = GradeSettings::fromJson(readerOf("{}"));
  EXPECT_EQ(empty, GradeSettings());
  EXPECT_EQ(empty.lutMix, 100);

  const GradeSettings odd = GradeSettings::fromJson(readerOf(R"({
      "exposure": 1, "lutMix": null,
      "wheels": {"shadows": [10, 0], "midtones": [1, 2, 3], "highlights": [1, "a", 3]},
      "input": "S-Log3"})"));
  EXPECT_EQ(odd.exposure, 1);
  EXPECT_EQ(odd.lutMix, 100);
  EXPECT_EQ(odd.wheels.shadows, (ColorWheels::Wheel{0, 0, 0}));
  EXPECT_EQ(odd.wheels.midtones, (ColorWheels::Wheel{1, 2, 3}));
  EXPECT_EQ(odd.wheels.highlights, (ColorWheels::Wheel{0, 0, 0}));
  EXPECT_FALSE(odd.input.has_value());
  EXPECT_FALSE(GradeSettings::fromJson(readerOf(R"({"input": 3})")).input.has_value());
  EXPECT_EQ(GradeSettings::fromJson(readerOf(R"({"input": "logC4"})")).input, CameraLog::logC4);

  EXPECT_EQ(failureOf([] { GradeSettings::fromJson(readerOf(R"({"tint": "warm"})", "grade")); }),
            "grade.tint: expected a number");
  EXPECT_EQ(failureOf([] { GradeSettings::fromJson(readerOf(R"({"wheels": [0, 0, 0]})", "g")); }),
            "g.wheels: expected an object");
  EXPECT_EQ(failureOf([] { GradeSettings::fromJson(readerOf(R"({"lutName": 7})", "g")); }),
            "g.lutName: expected a string");
}

TEST(GradeSettings, WritesOptionalKeysOnlyWhenSetAndRoundTrips) {
  const QJsonObject plain = GradeSettings().toJson();
  EXPECT_FALSE(plain.contains("lutName"));
  EXPECT_FALSE(plain.contains("input"));
  EXPECT_EQ(plain.value("lutMix").toDouble(), 100);
  EXPECT_EQ(plain.value("wheels").toObject().keys(),
            (QStringList{"highlights", "midtones", "shadows"}));

  GradeSettings full;
  full.exposure = -1.25;
  full.contrast = 12;
  full.saturation = -30;
  full.temperature = 4.5;
  full.tint = -2;
  full.lift = 0.1;
  full.gamma = 0.2;
  full.gain = 0.3;
  full.lutName = "Kodak 2383";
  full.lutMix = 65;
  full.wheels.shadows = {1, -2, 3};
  full.skinProtect = 80;
  full.input = CameraLog::vlog;
  const QJsonObject written = full.toJson();
  EXPECT_EQ(written.value("input").toString(), "vlog");
  EXPECT_EQ(GradeSettings::fromJson(JsonReader(written)), full);
}

TEST(CameraLog, RawValuesMatchExactly) {
  EXPECT_EQ(cameraLogFromRawValue("logC3"), CameraLog::logC3);
  EXPECT_FALSE(cameraLogFromRawValue("LogC3").has_value());
  for (CameraLog log : {CameraLog::vlog, CameraLog::slog3, CameraLog::clog3, CameraLog::logC3,
                        CameraLog::logC4, CameraLog::nlog, CameraLog::dlog})
    EXPECT_EQ(cameraLogFromRawValue(cameraLogRawValue(log)), log);
}

}  // namespace
