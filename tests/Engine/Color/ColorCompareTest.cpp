// Merging colour reads, seams between them and grade moves toward a target.

#include "Engine/Color/ColorCompare.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A picture with skin, foliage, sky and a dark corner: every part of a read.
ColorRead busyRead() {
  QImage image(160, 90, QImage::Format_RGBA8888);
  image.fill(QColor(200, 142, 100));
  QPainter p(&image);
  p.fillRect(0, 0, 80, 45, QColor(60, 140, 40));
  p.fillRect(80, 0, 80, 45, QColor(70, 120, 200));
  p.fillRect(0, 70, 40, 20, QColor(10, 12, 20));
  p.end();
  return ColorRead::measure(image);
}

ColorRead::Family family(double hue, double saturation, double coverage) {
  return ColorRead::Family{hue, saturation, coverage};
}

TEST(ColorCompare, AReadAgainstItself) {
  const ColorRead r = busyRead();
  ASSERT_TRUE(r.skin && r.greens && r.blues);
  const ColorRead::Seam s = r.seam(r);
  EXPECT_EQ(s.deltaE, 0);
  EXPECT_EQ(s.toneGap, 0);
  EXPECT_NEAR(s.hueOverlap, 1, 0.002);
  EXPECT_EQ(s.verdict.toStdString(), "Reads as one grade.");

  for (bool matchCast : {false, true}) {
    SCOPED_TRACE(matchCast);
    const ColorRead::Moves m = r.moves(r, 1, matchCast);
    EXPECT_EQ(m.exposure, 0);
    EXPECT_EQ(m.temperature, 0);
    EXPECT_EQ(m.tint, 0);
    EXPECT_EQ(m.lift, 0);
    EXPECT_EQ(m.gain, 0);
    EXPECT_EQ(m.contrast, 0);
    EXPECT_EQ(m.saturation, 0);
    EXPECT_EQ(m.wheels, ColorWheels{});
    EXPECT_TRUE(m.isSettled());
  }
  EXPECT_FALSE(r.toneCurve(r, 1));
  EXPECT_TRUE(r.hueShifts(r, 1).isEmpty());
  // A grey picture has no hues to share.
  QImage grey(32, 32, QImage::Format_RGBA8888);
  grey.fill(QColor(90, 90, 90));
  const ColorRead g = ColorRead::measure(grey);
  EXPECT_EQ(g.seam(g).hueOverlap, 0);
}

TEST(ColorCompare, VerdictBands) {
  struct Case {
    double saturationGap;  // each 6 points of saturation add 1 to ΔE
    const char* verdict;
  };
  const Case cases[] = {{17.4, "Reads as one grade."},
                        {18, "Close — a cut between them would pass; a side-by-side shows it."},
                        {36, "Visibly different: balance is off or the split tone does not match."},
                        {60, "Far apart — different grade, or different light entirely."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    ColorRead a, b;
    a.saturation = c.saturationGap;
    EXPECT_EQ(a.seam(b).verdict.toStdString(), c.verdict);
  }
}

TEST(ColorCompare, MovesAreDampedAndCapped) {
  ColorRead black, grey;
  grey.median = 50;
  grey.range = 40;
  black.range = 5;
  const ColorRead::Moves up = black.moves(grey, 1, false);
  EXPECT_EQ(up.exposure, 0.5);  // a median of 0 counts as 2: the cap
  EXPECT_EQ(up.contrast, 0);    // range 5 or less: no contrast move
  EXPECT_EQ(up.balanceCap, 100);
  EXPECT_FALSE(up.isSettled());

  ColorRead warm, cool;
  warm.warmth = 40;
  cool.warmth = -40;
  EXPECT_EQ(cool.moves(warm, 1, false).temperature, 40);  // 1.5 × 80 capped
  EXPECT_EQ(cool.moves(warm, 0.1, false).temperature, 12);
  // Skin on both sides keeps the balance move small.
  warm.skin = cool.skin = ColorRead::Skin{10, 25, 40, 50, 0, {}};
  const ColorRead::Moves withSkin = cool.moves(warm, 1, false);
  EXPECT_EQ(withSkin.temperature, 12);
  EXPECT_EQ(withSkin.balanceCap, 55);

  GradeSettings grade;
  grade.temperature = 50;
  withSkin.apply(grade);
  EXPECT_EQ(grade.temperature, 55);  // limited by the balance cap
  grade.exposure = 3.9;
  up.apply(grade);
  EXPECT_EQ(grade.exposure, 4);
}

// With matchCast the wheels chase the zone casts, so the moves are rarely
// settled: callers cap their passes.
TEST(ColorCompare, CastMatchingMovesTheWheels) {
  ColorRead self, ref;
  ref.shadows = ColorRead::zoneOf(0, 0, 6.1);
  const ColorRead::Moves m = self.moves(ref, 1, true);
  EXPECT_NEAR(m.wheels.shadows[2], 7, 1e-9);
  EXPECT_EQ(m.wheels.midtones, (ColorWheels::Wheel{0, 0, 0}));
  EXPECT_FALSE(m.isSettled());
  EXPECT_TRUE(self.moves(ref, 1, false).isSettled());
}

TEST(ColorCompare, HueShiftsTowardTheReference) {
  ColorRead self, ref;
  self.greens = family(100, 20, 10);
  ref.greens = family(130, 30, 10);
  const QList<HueShift> shifts = self.hueShifts(ref, 1);
  ASSERT_EQ(shifts.size(), 1);
  EXPECT_EQ(shifts[0].centerHue, 110);
  EXPECT_EQ(shifts[0].range, 45);
  EXPECT_EQ(shifts[0].hueDelta, 30);
  EXPECT_EQ(shifts[0].satScale, 1.4);                // 1.5 limited
  EXPECT_TRUE(self.hueShifts(ref, 0.05).isEmpty());  // 1.5° and 1.025 dropped

  // Blues wrap across 0/360; skin does not.
  self.greens.reset();
  self.blues = family(350, 30, 5);
  ref.blues = family(10, 30, 5);
  ref.greens.reset();
  const QList<HueShift> blues = self.hueShifts(ref, 1);
  ASSERT_EQ(blues.size(), 1);
  EXPECT_EQ(blues[0].hueDelta, 20);
}

TEST(ColorCompare, ToneCurveBendsPercentilesTowardTheReference) {
  ColorRead self, ref;
  self.percentiles = {2, 10, 25, 50, 75, 90, 98};
  ref.percentiles = self.percentiles;
  EXPECT_FALSE(self.toneCurve(ref, 1));
  ref.percentiles = {2, 10, 25, 60, 75, 90, 98};
  const auto curve = self.toneCurve(ref, 1);
  ASSERT_TRUE(curve);
  ASSERT_EQ(curve->size(), 9);
  EXPECT_EQ(curve->first(), (CurvePoint{0, 0}));
  EXPECT_EQ(curve->at(4), (CurvePoint{0.5, 0.56}));  // +0.1 capped at 0.06
  EXPECT_EQ(curve->last(), (CurvePoint{1, 1}));
  ref.percentiles.removeLast();
  EXPECT_FALSE(self.toneCurve(ref, 1));
}

TEST(ColorCompare, CombineMergesReads) {
  const ColorRead r = busyRead();
  EXPECT_EQ(ColorRead::combine({r}), r);
  EXPECT_EQ(ColorRead::combine({}), ColorRead::empty());

  const ColorRead twice = ColorRead::combine({r, r});
  EXPECT_EQ(twice.median, r.median);
  EXPECT_EQ(twice.percentiles, r.percentiles);
  EXPECT_EQ(twice.hues, r.hues);
  EXPECT_EQ(twice.skin, r.skin);
  EXPECT_EQ(twice.read, twice.words());

  ColorRead a, b, c, d;
  a.greens = family(100, 30, 9);
  const ColorRead three = ColorRead::combine({a, b, c});
  ASSERT_TRUE(three.greens);
  EXPECT_EQ(three.greens->hue, 100);
  EXPECT_EQ(three.greens->saturation, 30);
  EXPECT_EQ(three.greens->coverage, 3);
  EXPECT_FALSE(ColorRead::combine({a, b, c, d}).greens);  // 1 < 0.3 × 4
}

TEST(ColorCompare, LabOfKnownColours) {
  const ColorRead::Lab white = ColorRead::srgbToLab(1, 1, 1);
  EXPECT_NEAR(white.L, 100, 0.01);
  EXPECT_NEAR(white.a, 0, 0.05);
  EXPECT_NEAR(white.b, 0, 0.05);
  const ColorRead::Lab red = ColorRead::srgbToLab(1, 0, 0);
  EXPECT_NEAR(red.L, 53.2, 0.1);
  EXPECT_NEAR(red.a, 80.1, 0.2);
  EXPECT_NEAR(red.b, 67.2, 0.2);
}

}  // namespace
