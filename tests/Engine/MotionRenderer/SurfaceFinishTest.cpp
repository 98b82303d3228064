// The frame's finish: glow radius and spread, grain steps, strength,
// stability and confinement to the frame's coverage.

#include "Engine/MotionRenderer/SurfaceFinish.h"
#include "MotionRenderFixtures.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace MotionRenderFixtures;

namespace {

const QSize kCanvas(64, 48);

QImage grey(QSize size = kCanvas) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(qRgb(128, 128, 128));
  return image;
}

QImage finished(const MotionSurface& surface, double time, QImage frame = grey()) {
  MotionRenderer::applySurface(surface, frame, time, frame.size());
  return frame;
}

MotionSurface grain(double g) {
  MotionSurface s;
  s.grain = g;
  return s;
}

TEST(SurfaceFinish, WhatLeavesTheFrameUnchanged) {
  struct Case {
    const char* name;
    std::optional<MotionSurface> surface;
  } cases[] = {
      {"no surface", std::nullopt},
      {"a surface with neither field", MotionSurface{}},
      {"grain 0.0005", grain(0.0005)},
      {"glow 0.001",
       [] {
         MotionSurface s;
         s.glow = 0.001;
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage frame = grey();
    MotionRenderer::applySurface(c.surface, frame, 1, kCanvas);
    EXPECT_EQ(frame, grey());
  }
}

TEST(SurfaceFinish, GrainStepsThirtyTimesASecondAtHalfStrengthAtMost) {
  EXPECT_EQ(MotionRenderer::grainStep(1.0), 30);
  EXPECT_EQ(MotionRenderer::grainStep(1.010), 30);
  EXPECT_EQ(MotionRenderer::grainStep(1.034), 31);
  EXPECT_EQ(MotionRenderer::grainShift(31), QPointF(std::fmod(173.3 * 31, 1024), 91.7 * 31 - 2048));

  const QImage at1 = finished(grain(1), 1.0);
  EXPECT_NE(at1, grey()) << "grain shows";
  EXPECT_EQ(finished(grain(1), 1.010), at1) << "the same step, the same grain";
  EXPECT_NE(finished(grain(1), 1.034), at1) << "the next step moves it";
  EXPECT_EQ(finished(grain(3), 1.0), at1) << "grain above 1 acts as 1";

  // Half strength: a soft-light texture moves mid grey by at most a
  // quarter of the way to the extremes, so half of that after the mix.
  int spread = 0;
  for (int y = 0; y < at1.height(); ++y)
    for (int x = 0; x < at1.width(); ++x)
      spread = std::max(spread, std::abs(qRed(at1.pixel(x, y)) - 128));
  EXPECT_GT(spread, 20);
  EXPECT_LE(spread, 33);
  const QImage weak = finished(grain(0.2), 1.0);
  int weakSpread = 0;
  for (int y = 0; y < weak.height(); ++y)
    for (int x = 0; x < weak.width(); ++x)
      weakSpread = std::max(weakSpread, std::abs(qRed(weak.pixel(x, y)) - 128));
  EXPECT_LT(weakSpread, spread / 3);
}

TEST(SurfaceFinish, GrainStaysWithinTheFramesCoverage) {
  QImage frame(kCanvas, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x) frame.setPixel(x, y, qRgb(200, 60, 60));
  const QImage out = finished(grain(1), 0.5, frame);
  for (int y = 0; y < 48; ++y)
    for (int x = 32; x < 64; ++x) ASSERT_EQ(out.pixel(x, y), 0u) << x << "," << y;
  for (int y = 0; y < 48; ++y) EXPECT_EQ(qAlpha(out.pixel(10, y)), 255);

  QImage half(kCanvas, QImage::Format_ARGB32_Premultiplied);
  half.fill(qRgba(64, 64, 64, 128));
  const QImage faded = finished(grain(1), 0.5, half);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const QRgb p = faded.pixel(x, y);
      ASSERT_LE(qAlpha(p), 128);
      ASSERT_LE(qRed(p), qAlpha(p)) << "premultiplied";
    }
}

TEST(SurfaceFinish, GlowRadiusAndSpread) {
  MotionSurface s;
  s.glow = 0.5;
  EXPECT_EQ(MotionRenderer::glowRadiusPixels(s, QSize(3840, 2160)), 48);
  s.glowRadius = 0.2;
  EXPECT_EQ(MotionRenderer::glowRadiusPixels(s, QSize(3840, 2160)), 2) << "at least 1 at 1080";

  // A bright bar on black: light reaches its neighbours, never darkens it,
  // and dies away far from it.
  QImage frame(200, 100, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::black);
  for (int y = 0; y < 100; ++y)
    for (int x = 95; x < 105; ++x) frame.setPixel(x, y, qRgb(255, 255, 255));
  s.glowRadius = 108;  // 10 px at 100 lines
  s.glow = 1;
  const QImage glowing = finished(s, 0, frame);
  EXPECT_EQ(glowing.pixel(100, 50), qRgb(255, 255, 255));
  EXPECT_GT(qRed(glowing.pixel(110, 50)), 40) << "5 px beside the bar";
  EXPECT_LT(qRed(glowing.pixel(110, 50)), 255);
  EXPECT_EQ(qRed(glowing.pixel(10, 50)), 0) << "far away";
  s.glow = 0.5;
  EXPECT_LT(qRed(finished(s, 0, frame).pixel(110, 50)), qRed(glowing.pixel(110, 50)));
}

TEST(SurfaceFinish, TheRendererFinishesTheFrame) {
  MotionSpec s = spec({}, "#808080");
  s.surface = grain(1);
  const QImage a = render(s, kCanvas, 1.0);
  QSet<QRgb> row;
  for (int x = 0; x < a.width(); ++x) row.insert(a.pixel(x, 3));
  EXPECT_GT(row.size(), 10) << "grain over the document's background";
  EXPECT_EQ(render(s, kCanvas, 1.01), a);
  s.background = "transparent";
  const QImage clear = render(s, kCanvas, 1.0);
  EXPECT_EQ(clear.pixel(3, 3), 0u) << "a transparent document stays transparent";
}

}  // namespace
