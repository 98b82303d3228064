#include "Engine/Effects/CameraLogCurves.h"

#include <gtest/gtest.h>

#include <QtConcurrent>

#include <cmath>
#include <limits>

namespace {

TEST(CameraLogCurves, NamesAreReadLoosely) {
  const struct {
    const char* text;
    std::optional<CameraLog> log;
  } cases[] = {
      {"S-Log3", CameraLog::slog3},  {"slog3", CameraLog::slog3},
      {"S LOG 3", CameraLog::slog3}, {"s-log-3", CameraLog::slog3},
      {"LogC3", CameraLog::logC3},   {"log-c3", CameraLog::logC3},
      {"log c4", CameraLog::logC4},  {"C-Log3", CameraLog::clog3},
      {"D-Log", CameraLog::dlog},    {"V-Log", CameraLog::vlog},
      {"nlog", CameraLog::nlog},     {"LogC", std::nullopt},
      {"rec709", std::nullopt},      {"S-Log2", std::nullopt},
      {"V_Log", std::nullopt},       {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CameraLogCurves::named(QString::fromUtf8(c.text)), c.log) << c.text;
  EXPECT_EQ(cameraLogFromRawValue(QStringLiteral("SLOG3")), std::nullopt);
  EXPECT_EQ(cameraLogFromRawValue(QStringLiteral("LogC3")), std::nullopt);
  EXPECT_EQ(CameraLogCurves::displayName(CameraLog::logC4), QStringLiteral("LogC4"));
}

TEST(CameraLogCurves, DecodesToSceneLinearLight) {
  const struct {
    CameraLog log;
    double code;
    double linear;
  } cases[] = {
      {CameraLog::slog3, 420.0 / 1023, 0.18}, {CameraLog::logC3, 0.391007, 0.18},
      {CameraLog::logC4, 0.278396, 0.18},     {CameraLog::nlog, 619.0 / 1023, 1.0},
      {CameraLog::vlog, 0, -0.0223214},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(CameraLogCurves::toLinear(c.log, c.code), c.linear, 1e-6)
        << cameraLogRawValue(c.log).toStdString();
  for (CameraLog log : CameraLogCurves::kAll) {
    const double black = CameraLogCurves::toLinear(log, 0);
    EXPECT_LT(black, 0) << cameraLogRawValue(log).toStdString();
    EXPECT_GT(black, -0.1) << cameraLogRawValue(log).toStdString();
    for (size_t row = 0; row < 3; ++row) {
      const auto& m = CameraLogCurves::gamut(log);
      EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1.0001e-4);
    }
  }
}

TEST(CameraLogCurves, DisplayEncodingHasASoftShoulder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double in, out;
  } cases[] = {{-0.5, 0},        {nan, 0},         {0.0179, 0.080550}, {0.018, 0.081248},
               {0.18, 0.409008}, {0.75, 0.866551}, {1.0, 0.945511}};
  for (const auto& c : cases) EXPECT_NEAR(CameraLogCurves::display(c.in), c.out, 1e-6) << c.in;
  EXPECT_GT(CameraLogCurves::display(10), 0.99999);
  for (double v : {2.0, 10.0, 1e6, std::numeric_limits<double>::infinity()})
    EXPECT_LE(CameraLogCurves::display(v), 1.0) << v;
}

TEST(CameraLogCurves, CubesKeepGreysNeutralAndAreBuiltOnce) {
  for (CameraLog log : CameraLogCurves::kAll) {
    SCOPED_TRACE(cameraLogRawValue(log).toStdString());
    EXPECT_EQ(CameraLogCurves::cube(log).data.mid(0, 4), (QList<float>{0, 0, 0, 1}));
    for (double x : {0.1, 0.4, 0.7}) {
      const auto v = CameraLogCurves::convert(log, {x, x, x});
      EXPECT_NEAR(v[0], v[1], 1e-4);
      EXPECT_NEAR(v[1], v[2], 1e-4);
    }
  }
  // First requests from many threads at once: one cube.
  const QList<int> askers(16, 0);
  const QList<const float*> seen = QtConcurrent::blockingMapped(
      askers, [](int) { return CameraLogCurves::cube(CameraLog::dlog).data.constData(); });
  for (const float* p : seen) EXPECT_EQ(p, seen.front());
  const CubeLUT::LUT& cube = CameraLogCurves::cube(CameraLog::dlog);
  EXPECT_EQ(cube.name, QStringLiteral("camera:dlog"));
  EXPECT_EQ(cube.size, 33);
  EXPECT_TRUE(cube.builtIn);
  ASSERT_EQ(cube.data.size(), 35937 * 4);
  EXPECT_EQ(cube.data.mid(0, 4), (QList<float>{0, 0, 0, 1}));
  for (qsizetype i = 0; i < cube.data.size(); ++i) {
    const float v = cube.data.at(i);
    ASSERT_TRUE(i % 4 == 3 ? v == 1 : v >= 0 && v <= 1) << i;
  }
  const int built = CameraLogCurves::cubesBuilt();
  CameraLogCurves::cube(CameraLog::dlog);
  EXPECT_EQ(CameraLogCurves::cubesBuilt(), built);
}

}  // namespace
