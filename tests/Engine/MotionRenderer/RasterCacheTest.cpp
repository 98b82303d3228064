#include "Engine/MotionRenderer/RasterCache.h"

#include <gtest/gtest.h>

using MotionRenderer::Picture;
using MotionRenderer::RasterCache;

namespace {

Picture picture(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  return Picture::at(image);
}

TEST(RasterCache, CostIsPixelBytesAndTheLeastRecentlyUsedGoesFirst) {
  EXPECT_EQ(RasterCache::cost(picture({10, 10})), 400);
  EXPECT_EQ(RasterCache::cost(Picture{}), 1) << "an empty picture";
  EXPECT_EQ(RasterCache::cost(Picture{picture({10, 10}).image, QTransform::fromScale(0.5, 0.5)}),
            100)
      << "the extent counts, not the stored pixels";

  RasterCache cache(1000);
  cache.set(picture({10, 10}), "a");
  cache.set(picture({10, 10}), "b");
  ASSERT_TRUE(cache.object("a"));  // a is now the most recently used
  cache.set(picture({10, 10}), "c");
  EXPECT_EQ(cache.totalCost(), 800) << "b went to make room";
  EXPECT_TRUE(cache.object("a"));
  EXPECT_FALSE(cache.object("b"));
  EXPECT_TRUE(cache.object("c"));
  cache.set(picture({20, 20}), "too big");
  EXPECT_FALSE(cache.object("too big")) << "a picture over the limit is not kept";
  cache.removeAllObjects();
  EXPECT_EQ(cache.totalCost(), 0);

  EXPECT_EQ(MotionRenderer::imageCache().costLimit(), 64LL << 20);
  EXPECT_EQ(MotionRenderer::textCache().costLimit(), 192LL << 20);
  EXPECT_EQ(MotionRenderer::glyphCache().costLimit(), 32LL << 20);
  EXPECT_EQ(MotionRenderer::shapeCache().costLimit(), 16LL << 20);
}

}  // namespace
