#include "PictureFixtures.h"

#include "QorPixels/Raster.h"

#include <gtest/gtest.h>

namespace {

using PixelFixtures::kBlack;
using PixelFixtures::kWhite;
using PixelFixtures::Picture;
using QorPixels::RGB;

TEST(PixelRaster, WhiteFrameWithBlackSquareIsThatSquareInBlackInk) {
  Picture picture(64, 48, kWhite);
  picture.rect(24, 16, 12, 10, kBlack);
  const auto raster = picture.raster();
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->background(), kWhite);
  const QorPixels::Mask mask = raster->foregroundMask(0.33);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inSquare = x >= 24 && x < 36 && y >= 16 && y < 26;
      ASSERT_EQ(mask.at(x, y), inSquare) << x << "," << y;
    }
  EXPECT_DOUBLE_EQ(mask.coverage(), 120.0 / (64 * 48));
  EXPECT_EQ(raster->ink(mask), kBlack);
}

TEST(PixelRaster, BlankFrameHasNoForegroundAndItsBackgroundAsInk) {
  const RGB paper{200, 190, 20};
  Picture picture(40, 40, paper);
  // 24 from the paper is not beyond the threshold of 24, 25 is.
  picture.put(10, 10, RGB{200, 190, 44});
  const auto raster = picture.raster();
  ASSERT_TRUE(raster);
  const QorPixels::Mask mask = raster->foregroundMask(0.33);
  EXPECT_FALSE(mask.at(10, 10));
  EXPECT_EQ(mask.coverage(), 0);
  EXPECT_EQ(raster->ink(mask), paper);

  picture.put(10, 10, RGB{200, 190, 45});
  const QorPixels::Mask one = picture.raster()->foregroundMask(0.33);
  EXPECT_TRUE(one.at(10, 10));
}

// A black frame whose interior is mostly (200, 0, 0): the lattice's 98.5th
// percentile distance is 200, so `factor` sets the raw threshold.
TEST(PixelRaster, ThresholdIsHeldWithin24And70) {
  struct Case {
    const char* name;
    double factor;
    int out;  // red of a probe pixel exactly at the threshold: not foreground
  } cases[] = {
      {"200 is held at 70", 1.0, 70},
      {"5 is held at 24", 0.025, 24},
      {"50 stays 50", 0.25, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture(80, 80, kBlack);
    picture.rect(10, 10, 60, 60, RGB{200, 0, 0});
    picture.put(5, 40, RGB{c.out, 0, 0});
    picture.put(6, 40, RGB{c.out + 1, 0, 0});
    const auto raster = picture.raster();
    ASSERT_TRUE(raster);
    ASSERT_EQ(raster->background(), kBlack);
    const QorPixels::Mask mask = raster->foregroundMask(c.factor);
    EXPECT_FALSE(mask.at(5, 40));
    EXPECT_TRUE(mask.at(6, 40));
  }
}

TEST(PixelRaster, ColourMaskIncludesItsLimit) {
  Picture picture(16, 16, kBlack);
  picture.put(3, 3, RGB{3, 4, 0});  // 5 from black
  picture.put(4, 3, RGB{3, 4, 1});  // just over 5
  const auto raster = picture.raster();
  const QorPixels::Mask mask = raster->colorMask(kBlack, 5.0);
  EXPECT_TRUE(mask.at(3, 3));
  EXPECT_FALSE(mask.at(4, 3));
  EXPECT_TRUE(mask.at(0, 0));
  EXPECT_DOUBLE_EQ(mask.coverage(), 255.0 / 256);
  EXPECT_EQ(raster->colorMask(kBlack, -1).coverage(), 0);
}

// Picture whose 3-pixel lattice falls evenly into `bins` colour bins.
Picture evenBins(int bins) {
  Picture picture(bins * 3, 30, kBlack);
  for (int k = 0; k < bins; ++k)
    picture.rect(k * 3, 0, 3, 30, RGB{(k % 16) * 16, (k / 16) * 16, 0});
  return picture;
}

TEST(PixelRaster, PaletteSizeCountsBinsUntilTheShareIsCovered) {
  const auto forty = evenBins(40).raster();
  EXPECT_EQ(forty->paletteSize(0.9), 36);
  EXPECT_TRUE(forty->isPhotographic());
  EXPECT_EQ(forty->paletteSize(0), 1);
  EXPECT_EQ(forty->paletteSize(1.01), 4096);
  EXPECT_FALSE(evenBins(30).raster()->isPhotographic());

  Picture flat(60, 40, kWhite);
  flat.rect(0, 0, 30, 40, RGB{20, 40, 200});
  EXPECT_LE(flat.raster()->paletteSize(0.9), 2);
  EXPECT_FALSE(flat.raster()->isPhotographic());
}

TEST(PixelRaster, RefusesPicturesTooSmallForItsLattices) {
  EXPECT_FALSE(Picture(7, 7, kWhite).raster());
  EXPECT_FALSE(Picture(7, 100, kWhite).raster());
  EXPECT_FALSE(Picture(100, 7, kWhite).raster());
  EXPECT_TRUE(Picture(8, 8, kWhite).raster());
  const std::vector<uint8_t> bytes(64 * 4);
  EXPECT_FALSE(QorPixels::Raster::make(8, 8, bytes.data(), 31));
  EXPECT_FALSE(QorPixels::Raster::make(8, 8, nullptr, 32));
}

TEST(PixelRaster, ReadsRowsThroughTheStride) {
  // 8 × 8 with 40-byte rows; the padding bytes are never read as pixels.
  std::vector<uint8_t> bytes(8 * 40, 0xAB);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = bytes.data() + y * 40 + x * 4;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 0;
      p[3] = 255;
    }
  const auto raster = QorPixels::Raster::make(8, 8, bytes.data(), 40);
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->pixel(7, 5), (RGB{7, 5, 0}));
  EXPECT_EQ(raster->bytes().size(), 8u * 8 * 4);
}

}  // namespace
