// Effect mask mattes: where shapes land and how soft they are, subject and
// colour-range mattes, inversion, and the extents that give no matte.

#include "Engine/Effects/EffectMatte.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using ClipEffectRenderer::matte;

float at(const std::vector<float>& plane, QSize size, int x, int y) {
  return plane[size_t(y) * size_t(size.width()) + size_t(x)];
}

EffectMask shapeMask(EffectMask::Shape shape, double width, double height, double feather) {
  EffectMask m;
  m.shape = shape;
  m.width = width;
  m.height = height;
  m.feather = feather;
  return m;
}

// Pixels of row `y` whose value is above one half.
int wideAt(const std::vector<float>& plane, QSize size, int y) {
  int n = 0;
  for (int x = 0; x < size.width(); ++x) n += at(plane, size, x, y) > 0.5f;
  return n;
}

TEST(EffectMatte, ThinExtentsGiveNoMatteForEveryKind) {
  for (const QSize extent : {QSize(1, 1000), QSize(1000, 1), QSize(0, 0)}) {
    const size_t pixels = size_t(extent.width()) * size_t(extent.height());
    const std::vector<float> subject(pixels, 1.0f);
    const Pixels::FloatImage frame(extent.width(), extent.height());
    for (EffectMask::Kind kind :
         {EffectMask::Kind::shape, EffectMask::Kind::subject, EffectMask::Kind::colorRange}) {
      EffectMask m;
      m.kind = kind;
      EXPECT_FALSE(matte(m, extent, &subject, &frame))
          << extent.width() << "x" << extent.height() << " kind " << int(kind);
    }
  }
}

TEST(EffectMatte, TheDefaultEllipseIsCentredAndSolidTo75PercentOfItsRadius) {
  const QSize hd(1920, 1080);
  const EffectMatte::Shape s = EffectMatte::shape(EffectMask{}, hd);
  EXPECT_EQ(s.centre, QPointF(960, 540));
  EXPECT_DOUBLE_EQ(s.a, 384);
  EXPECT_DOUBLE_EQ(s.b, 216);
  const auto m = matte(EffectMask{}, hd, nullptr, nullptr);
  ASSERT_TRUE(m);
  // Pixel centres sit at half-integers: 960 + 287.5 is within 0.75 × 384.
  EXPECT_EQ(at(*m, hd, 960 + 287, 540), 1.0f);
  EXPECT_EQ(at(*m, hd, 960, 540 + 161), 1.0f);
  EXPECT_GT(at(*m, hd, 960 + 330, 540), 0.0f);
  EXPECT_LT(at(*m, hd, 960 + 330, 540), 1.0f);
  EXPECT_NEAR(at(*m, hd, 960 + 336, 540), (384 - 336.5) / 96, 1e-4);  // the ramp is linear
  EXPECT_EQ(at(*m, hd, 960 + 384, 540), 0.0f);
  EXPECT_EQ(at(*m, hd, 960, 540 + 216), 0.0f);
  EXPECT_EQ(at(*m, hd, 0, 0), 0.0f);

  EffectMask high;
  high.y = 0.2;  // 20 % of the height below the top edge
  EXPECT_EQ(EffectMatte::shape(high, hd).centre, QPointF(960, 216));
}

TEST(EffectMatte, RectanglesBlurByAQuarterOfTheirShorterSideAndNeverTurn) {
  const QSize extent(1000, 500);
  EffectMask rect = shapeMask(EffectMask::Shape::rect, 0.2, 0.2, 0.5);  // half sizes 100 × 50
  const EffectMatte::Shape s = EffectMatte::shape(rect, extent);
  EXPECT_DOUBLE_EQ(s.a, 100);
  EXPECT_DOUBLE_EQ(s.b, 50);
  EXPECT_DOUBLE_EQ(s.blurRadius, 12.5);
  const auto still = matte(rect, extent, nullptr, nullptr);
  rect.rotationDeg = 30;
  EXPECT_EQ(EffectMatte::shape(rect, extent).rotationDeg, 0);
  const auto turned = matte(rect, extent, nullptr, nullptr);
  ASSERT_TRUE(still && turned);
  EXPECT_EQ(*still, *turned);
  // A hard edge blurred by 12.5: half way at the edge, and one sigma inside
  // the edge of a long side at Φ(1) (the short side is 200 px away).
  EXPECT_NEAR(at(*still, extent, 500, 250 - 50), 0.5, 0.02);
  EXPECT_NEAR(at(*still, extent, 500, 250 - 50 + 12), 0.84, 0.03);

  // Feather below the threshold (radius ≤ 0.5) leaves the edge hard.
  const EffectMask sharp = shapeMask(EffectMask::Shape::rect, 0.2, 0.2, 0.01);
  EXPECT_EQ(EffectMatte::shape(sharp, extent).blurRadius, 0);
  const auto hard = matte(sharp, extent, nullptr, nullptr);
  EXPECT_EQ(at(*hard, extent, 500, 200), 1.0f);
  EXPECT_EQ(at(*hard, extent, 500, 199), 0.0f);
}

TEST(EffectMatte, ATurnedEllipseSwapsItsLongAxisOnScreen) {
  const QSize extent(1000, 1000);
  EffectMask wide = shapeMask(EffectMask::Shape::ellipse, 0.4, 0.1, 0);
  const auto flat = matte(wide, extent, nullptr, nullptr);
  wide.rotationDeg = 90;
  const auto upright = matte(wide, extent, nullptr, nullptr);
  ASSERT_TRUE(flat && upright);
  EXPECT_EQ(at(*flat, extent, 500 + 150, 500), 1.0f);
  EXPECT_EQ(at(*flat, extent, 500, 500 + 150), 0.0f);
  EXPECT_EQ(at(*upright, extent, 500 + 150, 500), 0.0f);
  EXPECT_EQ(at(*upright, extent, 500, 500 + 150), 1.0f);
  // 30° clockwise on screen (y down) lifts the right end of the long axis
  // downward.
  wide.rotationDeg = 30;
  const auto turned = matte(wide, extent, nullptr, nullptr);
  const double r = 170;
  EXPECT_EQ(at(*turned, extent, int(500 + r * std::cos(std::numbers::pi / 6)),
               int(500 + r * std::sin(std::numbers::pi / 6))),
            1.0f);
  EXPECT_EQ(at(*turned, extent, int(500 + r * std::cos(std::numbers::pi / 6)),
               int(500 - r * std::sin(std::numbers::pi / 6))),
            0.0f);
}

TEST(EffectMatte, ZeroWidthStillGivesAShapeTwoPixelsWide) {
  const QSize hd(1920, 1080);
  for (EffectMask::Shape shape : {EffectMask::Shape::rect, EffectMask::Shape::ellipse}) {
    SCOPED_TRACE(int(shape));
    const auto m = matte(shapeMask(shape, 0, 0.4, 0), hd, nullptr, nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(wideAt(*m, hd, 540), 2);
    EXPECT_EQ(at(*m, hd, 959, 540), 1.0f);
    EXPECT_EQ(at(*m, hd, 960, 540), 1.0f);
  }
}

TEST(EffectMatte, SubjectMattesAreFeatheredByHeightAndInvertible) {
  EffectMask m;
  m.kind = EffectMask::Kind::subject;
  m.feather = 1;
  EXPECT_DOUBLE_EQ(EffectMatte::subjectFeather(m, 1080), 40);
  EXPECT_DOUBLE_EQ(EffectMatte::subjectFeather(m, 2160), 80);
  const struct {
    double feather;
    double used;
  } clamps[] = {{-1, 0}, {7, 1}, {NAN, 0}, {0.5, 0.5}};
  for (const auto& c : clamps) {
    m.feather = c.feather;
    EXPECT_EQ(EffectMatte::featherFraction(m), c.used) << c.feather;
  }

  // A subject in the left half of a 200 × 100 frame.
  const QSize extent(200, 100);
  std::vector<float> subject(size_t(200) * 100, 0.0f);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) subject[size_t(y) * 200 + size_t(x)] = 1;
  EXPECT_FALSE(matte(m, extent, nullptr, nullptr)) << "no subject matte, no matte";
  m.feather = 0;
  m.inverted = true;
  const auto inverted = matte(m, extent, &subject, nullptr);
  ASSERT_TRUE(inverted);
  EXPECT_EQ(at(*inverted, extent, 10, 50), 0.0f) << "the subject is spared";
  EXPECT_EQ(at(*inverted, extent, 190, 50), 1.0f) << "everything else is affected";
  // At 100 lines a feather of 0.07 is a 0.26 pixel blur: skipped.
  m.feather = 0.07;
  EXPECT_EQ(*matte(m, extent, &subject, nullptr), *inverted);
  m.feather = 1;
  const auto soft = matte(m, extent, &subject, nullptr);
  EXPECT_GT(at(*soft, extent, 99, 50), 0.2f);
  EXPECT_LT(at(*soft, extent, 99, 50), 0.8f);
}

TEST(EffectMatte, ColourRangesAreKeyedFromTheFrame) {
  // Red on the left, blue on the right.
  Pixels::FloatImage frame(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) frame.rgb[x < 100 ? 0 : 2][size_t(y) * 200 + size_t(x)] = 0.9f;
  EffectMask m;
  m.kind = EffectMask::Kind::colorRange;
  m.hue = 0;
  m.feather = 0;
  EXPECT_FALSE(matte(m, QSize(200, 100), nullptr, nullptr)) << "no frame, no matte";
  const auto red = matte(m, QSize(200, 100), nullptr, &frame);
  ASSERT_TRUE(red);
  EXPECT_NEAR(at(*red, QSize(200, 100), 20, 50), 1, 1e-4);
  EXPECT_NEAR(at(*red, QSize(200, 100), 180, 50), 0, 1e-4);
  m.inverted = true;
  EXPECT_NEAR(at(*matte(m, QSize(200, 100), nullptr, &frame), QSize(200, 100), 180, 50), 1, 1e-4);
}

}  // namespace
