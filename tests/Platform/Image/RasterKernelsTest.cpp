#include "Platform/Image/RasterKernels.h"

#include <gtest/gtest.h>

namespace {

// The stored (premultiplied) value of a pixel.
QRgb raw(const QImage& image, int x, int y) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

QImage filled(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

TEST(RasterKernels, BlurIsClampedToTheExtent) {
  // A uniform picture stays uniform to its very edge: no dark border.
  QImage image = filled({40, 30}, qRgba(200, 100, 50, 255));
  RasterKernels::gaussianBlur(image, 6);
  EXPECT_EQ(image.pixel(0, 0), qRgba(200, 100, 50, 255));
  EXPECT_EQ(image.pixel(39, 29), qRgba(200, 100, 50, 255));

  std::vector<float> rgba(8 * 8 * 4, 0.5f);
  RasterKernels::gaussianBlur(rgba, 8, 8, 3);
  EXPECT_FLOAT_EQ(rgba.front(), 0.5f);

  // A margin takes the blur of the repeated edge.
  const QImage grown =
      RasterKernels::blurredWithMargin(filled({10, 10}, qRgba(0, 0, 255, 255)), 2, 4);
  ASSERT_EQ(grown.size(), QSize(18, 18));
  EXPECT_EQ(grown.pixel(0, 0), qRgba(0, 0, 255, 255));

  // A step is softened; a radius of 0.1 or less leaves it.
  QImage step = filled({20, 1}, qRgba(0, 0, 0, 0));
  for (int x = 10; x < 20; ++x) step.setPixel(x, 0, qRgba(255, 255, 255, 255));
  QImage kept = step;
  RasterKernels::gaussianBlur(kept, 0.1);
  EXPECT_EQ(kept, step);
  RasterKernels::gaussianBlur(step, 2);
  EXPECT_GT(qAlpha(step.pixel(9, 0)), 0);
  EXPECT_LT(qAlpha(step.pixel(10, 0)), 255);
  EXPECT_EQ(RasterKernels::sigmaForRadius(4), 4);
}

TEST(RasterKernels, AreaReductionAveragesWhatEachPixelCovers) {
  // Columns of 5 white and 5 clear pixels, reduced by 5: each output pixel
  // is one whole column block, so the blocks keep their colour exactly.
  QImage bars = filled({40, 10}, qRgba(0, 0, 0, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x)
      if ((x / 5) % 2 == 0) bars.setPixel(x, y, qRgba(255, 255, 255, 255));
  const QImage by5 = RasterKernels::areaReduced(bars, {8, 2});
  ASSERT_EQ(by5.size(), QSize(8, 2));
  EXPECT_EQ(raw(by5, 0, 0), qRgba(255, 255, 255, 255));
  EXPECT_EQ(raw(by5, 1, 1), qRgba(0, 0, 0, 0));
  // By 10 every pixel takes half of each: half-covered white (premultiplied
  // 128), not the aliasing of a nearest or narrow-tap pick.
  const QImage by10 = RasterKernels::areaReduced(bars, {4, 1});
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(qAlpha(raw(by10, x, 0)), 128, 1) << x;
  // A translucent colour stays that colour when averaged with itself.
  const QImage tint = RasterKernels::areaReduced(filled({30, 20}, qRgba(40, 20, 10, 80)), {7, 3});
  EXPECT_EQ(raw(tint, 6, 2), qRgba(40, 20, 10, 80));
  // Nothing larger, empty or null.
  EXPECT_TRUE(RasterKernels::areaReduced(bars, {41, 10}).isNull());
  EXPECT_TRUE(RasterKernels::areaReduced(bars, {}).isNull());
  EXPECT_TRUE(RasterKernels::areaReduced(QImage(), {1, 1}).isNull());
}

TEST(RasterKernels, DilationGrowsByADisc) {
  QImage dot = filled({9, 9}, qRgba(0, 0, 0, 0));
  dot.setPixel(4, 4, qRgba(255, 255, 255, 255));
  RasterKernels::dilate(dot, 2);
  EXPECT_EQ(qAlpha(dot.pixel(4, 2)), 255);
  EXPECT_EQ(qAlpha(dot.pixel(6, 4)), 255);
  EXPECT_EQ(qAlpha(dot.pixel(2, 2)), 0) << "a disc, not a square";
  std::vector<float> plane(5 * 5 * 4, 0);
  plane[(2 * 5 + 2) * 4 + 3] = 1;
  RasterKernels::dilate(plane, 5, 5, 1);
  EXPECT_EQ(plane[(2 * 5 + 3) * 4 + 3], 1);
}

TEST(RasterKernels, MaskByAlphaAndItsInverse) {
  QImage mask = filled({2, 1}, qRgba(0, 0, 0, 0));
  mask.setPixel(0, 0, qRgba(255, 255, 255, 255));
  QImage keep = filled({2, 1}, qRgba(200, 100, 50, 255));
  QImage hole = keep;
  RasterKernels::multiplyByAlpha(keep, mask, false);
  RasterKernels::multiplyByAlpha(hole, mask, true);
  EXPECT_EQ(keep.pixel(0, 0), qRgba(200, 100, 50, 255));
  EXPECT_EQ(qAlpha(keep.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(hole.pixel(0, 0)), 0) << "1 − α";
  EXPECT_EQ(hole.pixel(1, 0), qRgba(200, 100, 50, 255));
}

TEST(RasterKernels, SumsAverageAndDissolve) {
  RasterKernels::PictureSum sum(2, 2);
  sum.add(filled({2, 2}, qRgba(255, 255, 255, 255)));
  sum.add(filled({2, 2}, qRgba(0, 0, 0, 0)));
  sum.add(filled({3, 3}, qRgba(255, 255, 255, 255)));  // another size: counted, adds nothing
  EXPECT_EQ(sum.count(), 3);
  EXPECT_EQ(raw(sum.averaged(2), 1, 1), qRgba(128, 128, 128, 128));
  EXPECT_EQ(raw(sum.averaged(4), 1, 1), qRgba(64, 64, 64, 64));

  QImage a = filled({1, 1}, qRgba(0, 0, 0, 255));
  RasterKernels::dissolve(a, filled({1, 1}, qRgba(255, 255, 255, 255)), 0.5);
  EXPECT_EQ(qRed(a.pixel(0, 0)), 128);
}

}  // namespace
