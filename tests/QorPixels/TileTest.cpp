#include "PictureFixtures.h"

#include "QorPixels/Tiles.h"

#include <gtest/gtest.h>

namespace {

using PixelFixtures::kBlack;
using PixelFixtures::kWhite;
using PixelFixtures::Picture;
using QorPixels::Blob;
using QorPixels::Box;

Blob blobAt(double cx, double cy, int w = 3, int h = 3) {
  Blob b;
  b.cx = cx;
  b.cy = cy;
  b.minX = int(cx);
  b.minY = int(cy);
  b.maxX = b.minX + w - 1;
  b.maxY = b.minY + h - 1;
  b.area = double(w) * h;
  return b;
}

TEST(PixelTile, PlainWhiteFrameMeasuresEmpty) {
  const auto raster = Picture(64, 36, kWhite).raster();
  ASSERT_TRUE(raster);
  const QorPixels::Tile tile = QorPixels::measure(*raster, 0.125);
  EXPECT_EQ(tile.seconds, 0.13);
  EXPECT_EQ(tile.background, "#FFFFFF");
  EXPECT_EQ(tile.ink, "#FFFFFF");
  EXPECT_EQ(tile.coverage, 0);
  EXPECT_EQ(tile.contentBox, Box::empty());
  EXPECT_EQ(tile.nodeCount, 0);
  EXPECT_EQ(tile.strokeCount, 0);
  EXPECT_EQ(tile.largestDotR, 0);
  EXPECT_EQ(tile.density, std::vector<int64_t>(32, 0));
  EXPECT_FALSE(tile.changedBox);
  EXPECT_FALSE(tile.newNodes);
  EXPECT_EQ(QorPixels::measure(*raster, 2.0).seconds, 2);
}

TEST(PixelTile, DotsAndALineOnPaper) {
  Picture picture(320, 180, kWhite);
  picture.disc(160, 90, 6, kBlack);
  picture.disc(36, 31, 4, kBlack);
  picture.rect(200, 150, 80, 2, kBlack);
  const QorPixels::Tile tile = QorPixels::measure(*picture.raster(), 1);
  EXPECT_EQ(tile.ink, "#000000");
  EXPECT_EQ(tile.nodeCount, 2);
  EXPECT_EQ(tile.strokeCount, 1);
  EXPECT_EQ(tile.density[20], 1);  // the centred dot: row 2, column 4
  EXPECT_EQ(tile.density[0], 1);
  EXPECT_EQ(tile.contentBox, (Box{0.1, 0.15, 0.775, 0.694}));
  // The big dot's eroded box is 11 pixels on its smaller side.
  EXPECT_EQ(tile.largestDotR, QorPixels::roundTo(5.5 / 180, 4));
}

TEST(PixelTile, DensityCellsStayInsideTheGrid) {
  const auto grid = QorPixels::densityGrid(
      {blobAt(50, 25), blobAt(0, 0), blobAt(100, 10), blobAt(99.9, 49.9)}, 100, 50);
  ASSERT_EQ(grid.size(), 32u);
  EXPECT_EQ(grid[20], 1);
  EXPECT_EQ(grid[0], 1);
  EXPECT_EQ(grid[7], 1);   // right edge: column 7, never 8
  EXPECT_EQ(grid[31], 1);  // bottom right
}

TEST(PixelTile, LargestRadiusTakesTheLargestSmallerSide) {
  EXPECT_EQ(QorPixels::largestRadius({blobAt(0, 0, 10, 2), blobAt(20, 0, 5, 5)}, 100), 0.025);
  EXPECT_EQ(QorPixels::largestRadius({}, 100), 0);
}

TEST(PixelTile, IntersectionOverUnion) {
  struct Case {
    const char* name;
    Box a, b;
    double want;
  } cases[] = {
      {"quarter overlap", {0, 0, 0.5, 0.5}, {0.25, 0.25, 0.5, 0.5}, 0.14},
      {"identical", {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}, 1},
      {"touching along an edge", {0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, 0},
      {"apart", {0, 0, 0.1, 0.1}, {0.5, 0.5, 0.1, 0.1}, 0},
      {"two zero boxes", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QorPixels::iou(c.a, c.b), c.want);
  }
}

}  // namespace
