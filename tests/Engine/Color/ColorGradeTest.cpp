#include "Engine/Effects/ColorGrade.h"
#include "Engine/Effects/CubeLUT.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A picture of one colour.
Pixels::FloatImage flat(float r, float g, float b, int w = 8, int h = 8) {
  Pixels::FloatImage im(w, h);
  std::fill(im.rgb[0].begin(), im.rgb[0].end(), r);
  std::fill(im.rgb[1].begin(), im.rgb[1].end(), g);
  std::fill(im.rgb[2].begin(), im.rgb[2].end(), b);
  return im;
}

std::array<float, 3> at(const Pixels::FloatImage& im, size_t i = 0) {
  return {im.rgb[0][i], im.rgb[1][i], im.rgb[2][i]};
}

void expectNear(std::array<float, 3> got, std::array<float, 3> want, float tolerance) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

struct ColorGradeTest : ::testing::Test {
  void SetUp() override { CubeLUT::registerBuiltIns(); }
};

TEST_F(ColorGradeTest, GradesWithNothingToDoLeaveTheFrameUntouched) {
  const Pixels::FloatImage frame = flat(0.8f, 0.6f, 0.4f);
  GradeSettings skinOnly;
  skinOnly.skinProtect = 50;
  GradeSettings mixZero;
  mixZero.lutName = QStringLiteral("Silver");
  mixZero.lutMix = 0;
  GradeSettings unknownLut;
  unknownLut.lutName = QStringLiteral("Not registered");
  unknownLut.skinProtect = 100;
  for (const GradeSettings& g : {skinOnly, mixZero, unknownLut}) {
    Pixels::FloatImage im = frame;
    const ColorGrade::Steps steps = ColorGrade::apply(g, im);
    EXPECT_EQ(im, frame);
    EXPECT_FALSE(steps.lookRan);
    EXPECT_FALSE(steps.skinProtected);
  }
  EXPECT_TRUE(ColorGrade::isNoOp(skinOnly));
  EXPECT_TRUE(ColorGrade::isNoOp(mixZero));
  EXPECT_FALSE(ColorGrade::isNoOp(unknownLut));
}

TEST_F(ColorGradeTest, CorrectionStepsDecodeLogAndWorkInLinearLight) {
  GradeSettings log;
  log.input = CameraLog::slog3;
  Pixels::FloatImage grey = flat(420.0f / 1023, 420.0f / 1023, 420.0f / 1023);
  ColorGrade::apply(log, grey);
  expectNear(at(grey), {0.409f, 0.409f, 0.409f}, 0.005f);

  GradeSettings exposure;
  exposure.exposure = 1;
  exposure.skinProtect = 100;  // no look step: nothing to protect
  Pixels::FloatImage mid = flat(0.5f, 0.5f, 0.5f);
  const ColorGrade::Steps steps = ColorGrade::apply(exposure, mid);
  EXPECT_FALSE(steps.skinProtected);
  expectNear(at(mid), {0.6858f, 0.6858f, 0.6858f}, 0.001f);  // twice the light of sRGB 0.5

  GradeSettings warm;
  warm.temperature = 50;
  Pixels::FloatImage white = flat(0.5f, 0.5f, 0.5f);
  ColorGrade::apply(warm, white);
  EXPECT_GT(at(white)[0], 0.51f);  // warmer: red up, blue down
  EXPECT_LT(at(white)[2], 0.49f);
  const auto identity = ColorGrade::whiteBalance(0, 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(identity[i], i % 4 == 0 ? 1 : 0, 1e-9) << i;
}

TEST_F(ColorGradeTest, LookStepsFollowTheirControls) {
  const struct {
    const char* name;
    std::function<void(GradeSettings&)> set;
    std::array<float, 3> in;
    std::array<float, 3> out;
  } cases[] = {
      {"gain -100 halves white",
       [](GradeSettings& g) { g.gain = -100; },
       {1, 1, 1},
       {0.5f, 0.5f, 0.5f}},
      {"gain 100 doubles white", [](GradeSettings& g) { g.gain = 100; }, {1, 1, 1}, {2, 2, 2}},
      {"lift 100 raises black to 0.25",
       [](GradeSettings& g) { g.lift = 100; },
       {0, 0, 0},
       {0.25f, 0.25f, 0.25f}},
      {"gamma 100 is power 0.5",
       [](GradeSettings& g) { g.gamma = 100; },
       {0.25f, 0.25f, 0.25f},
       {0.5f, 0.5f, 0.5f}},
      {"contrast -100 is 0.6 about the middle",
       [](GradeSettings& g) { g.contrast = -100; },
       {1, 1, 1},
       {0.8f, 0.8f, 0.8f}},
      {"saturation -100 is grey",
       [](GradeSettings& g) { g.saturation = -100; },
       {1, 0, 0},
       {0.2125f, 0.2125f, 0.2125f}},
      {"film print floor",
       [](GradeSettings& g) { g.contrast = 40; },
       {0, 0, 0},
       {0.015f, 0.015f, 0.015f}},
      {"film print shoulder",
       [](GradeSettings& g) { g.contrast = 40; },
       {1, 1, 1},
       {0.92982f, 0.92982f, 0.92982f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GradeSettings g;
    c.set(g);
    Pixels::FloatImage im = flat(c.in[0], c.in[1], c.in[2]);
    EXPECT_TRUE(ColorGrade::apply(g, im).lookRan);
    expectNear(at(im), c.out, 1e-4f);
  }
}

TEST_F(ColorGradeTest, LutMixDissolvesAndStopsAtFull) {
  const Pixels::FloatImage frame = flat(0.3f, 0.5f, 0.7f);
  auto graded = [&](double mix) {
    GradeSettings g;
    g.lutName = QStringLiteral("Silver");
    g.lutMix = mix;
    Pixels::FloatImage im = frame;
    ColorGrade::apply(g, im);
    return at(im);
  };
  const auto full = graded(100);
  const auto half = graded(50);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(half[c], (full[c] + at(frame)[c]) / 2, 1e-6) << "channel " << c;
  EXPECT_EQ(graded(150), full);
  const float v = (0.2126f * 0.3f + 0.7152f * 0.5f + 0.0722f * 0.7f) * 0.94f + 0.03f;
  expectNear(full, {v + 0.012f, v + 0.004f, v - 0.01f}, 1e-4f);
}

TEST_F(ColorGradeTest, FilmPrintCubesAreSharedByQuantisedValues) {
  EXPECT_EQ(FilmPrintCube::cube(10, 0), FilmPrintCube::cube(12, 0));
  EXPECT_EQ(FilmPrintCube::cube(12.5, 0), FilmPrintCube::cube(15, 0));
  EXPECT_NE(FilmPrintCube::cube(10, 0), FilmPrintCube::cube(15, 0));
  const FilmPrintCube::Cube c = FilmPrintCube::build(100, 100);
  for (qsizetype i = 0; i < c.data.size(); ++i)
    ASSERT_TRUE(c.data.at(i) >= 0 && c.data.at(i) <= 1) << i;
  EXPECT_NEAR(FilmPrintCube::curve(-1), 0.015, 1e-12);
  EXPECT_NEAR(FilmPrintCube::curve(5), 0.95, 1e-12);
}

TEST_F(ColorGradeTest, SkinProtectionBlendsTheLookBackOutOverSkin) {
  const ColorGrade::SkinRadii hd = ColorGrade::skinRadii(1080);
  EXPECT_DOUBLE_EQ(hd.source, 1.5);
  EXPECT_DOUBLE_EQ(hd.dilation, 6);
  EXPECT_DOUBLE_EQ(hd.matte, 3);
  const ColorGrade::SkinRadii small = ColorGrade::skinRadii(300);
  EXPECT_LT(small.source, 0.5);  // skipped
  EXPECT_GT(small.matte, 0.5);   // applied

  // A skin tone everywhere, turned grey by the look.
  const Pixels::FloatImage skin = flat(0.8f, 0.6f, 0.4f, 64, 64);
  auto graded = [&](double protect, const std::vector<float>* person = nullptr) {
    GradeSettings g;
    g.lutName = QStringLiteral("Silver");
    g.skinProtect = protect;
    Pixels::FloatImage im = skin;
    ColorGrade::apply(g, im, person);
    return at(im, 32 * 64 + 32);
  };
  const auto look = graded(0);
  expectNear(graded(100), at(skin), 1e-4f);
  const auto half = graded(50);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(half[c], (look[c] + at(skin)[c]) / 2, 1e-4) << c;
  // Skin outside the people of the person matte keeps the look.
  const std::vector<float> nobody(64 * 64, 0.0f);
  expectNear(graded(100, &nobody), look, 1e-4f);
}

}  // namespace
