#include "PictureFixtures.h"

#include "QorPixels/Mask.h"

#include <gtest/gtest.h>

namespace {

using PixelFixtures::fillRect;
using PixelFixtures::maskOf;
using QorPixels::Box;
using QorPixels::Mask;

TEST(PixelMask, ComponentsAreEightConnectedInScanOrder) {
  const Mask mask = maskOf({
      "#.....##",
      ".#....##",
      "..#.....",
      "........",
      "...###..",
  });
  const auto all = mask.components(1);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].area, 3);  // the diagonal, one component
  EXPECT_EQ(all[0].maxX, 2);
  EXPECT_EQ(all[0].maxY, 2);
  EXPECT_EQ(all[1].area, 4);
  EXPECT_EQ(all[1].minX, 6);
  EXPECT_DOUBLE_EQ(all[1].cx, 6.5);
  EXPECT_DOUBLE_EQ(all[1].cy, 0.5);
  EXPECT_EQ(all[2].minY, 4);
  EXPECT_EQ(all[2].pixels.size(), 3u);
}

TEST(PixelMask, MinAreaDropsSmallerComponents) {
  Mask mask(20, 10);
  fillRect(mask, 2, 2, 7, 1);  // 7 pixels
  EXPECT_TRUE(mask.components(8).empty());
  EXPECT_EQ(mask.components(6).size(), 1u);
  EXPECT_EQ(mask.components(7).size(), 1u);
}

TEST(PixelMask, AFullFrameComponentIsOneBlob) {
  Mask mask(1920, 1080);
  std::fill(mask.bits.begin(), mask.bits.end(), 1);
  const auto blobs = mask.components(1);
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].area, 1920.0 * 1080);
  EXPECT_EQ(blobs[0].pixels.size(), size_t(1920) * 1080);
  EXPECT_EQ(blobs[0].maxX, 1919);
  EXPECT_EQ(blobs[0].maxY, 1079);
  EXPECT_DOUBLE_EQ(blobs[0].cx, 959.5);
}

TEST(PixelMask, ErosionNeedsTheCrossAndClearsTheBorder) {
  const Mask mask = maskOf({
      "#####",
      "#####",
      "####.",
      "#####",
  });
  const Mask eroded = mask.eroded();
  EXPECT_EQ(eroded.bits, maskOf({
                                    ".....",
                                    ".###.",
                                    ".##..",
                                    ".....",
                                })
                             .bits);
  const Mask dilated = maskOf({
                                  ".....",
                                  ".....",
                                  "....#",
                                  ".....",
                              })
                           .dilated();
  EXPECT_EQ(dilated.bits, maskOf({
                                     ".....",
                                     "...##",
                                     "...##",
                                     "...##",
                                 })
                              .bits);
}

TEST(PixelMask, DerivedMasksKeepTheSourceCoverage) {
  Mask mask(10, 10, 0.37);
  fillRect(mask, 0, 0, 10, 10);
  EXPECT_EQ(mask.eroded().coverage(), 0.37);
  EXPECT_EQ(mask.dilated().coverage(), 0.37);
  EXPECT_EQ(mask.strokeMask({}).coverage(), 0.37);
}

TEST(PixelMask, BlobsSplitDotsFromStrokes) {
  struct Case {
    const char* name;
    int x, y, w, h;
    size_t nodes, strokes;
  } cases[] = {
      {"a 5 × 5 square is one dot and its disc takes it all", 10, 10, 5, 5, 1, 0},
      {"a 40 × 1 line is one stroke", 5, 10, 40, 1, 0, 1},
      {"3 × 2 is too small for either", 10, 10, 3, 2, 0, 0},
      {"a 30 × 5 bar is too long for a dot", 5, 10, 30, 5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mask mask(60, 30);
    fillRect(mask, c.x, c.y, c.w, c.h);
    const QorPixels::BlobSplit split = mask.blobs();
    EXPECT_EQ(split.nodes.size(), c.nodes);
    EXPECT_EQ(split.strokes.size(), c.strokes);
  }
  Mask square(60, 30);
  fillRect(square, 10, 10, 5, 5);
  const auto dot = square.blobs().nodes.at(0);
  EXPECT_EQ(dot.area, 9);  // the eroded 3 × 3
  EXPECT_EQ(dot.fill(), 1);
  Mask line(60, 30);
  fillRect(line, 5, 10, 40, 1);
  const auto stroke = line.blobs().strokes.at(0);
  EXPECT_EQ(stroke.boxW(), 40);
  EXPECT_EQ(stroke.boxH(), 1);
  EXPECT_EQ(stroke.thickness(), 1);
}

TEST(PixelMask, ContentAndChangedBoxes) {
  Mask mask(100, 50);
  EXPECT_EQ(mask.contentBox(), Box::empty());
  mask.set(10, 20);
  EXPECT_EQ(mask.contentBox(), (Box{0.1, 0.4, 0.01, 0.02}));

  EXPECT_FALSE(mask.changedBox(mask));
  EXPECT_FALSE(mask.changedBox(Mask(100, 51)));
  EXPECT_FALSE(Mask(0, 0).changedBox(Mask(0, 0)));
  Mask later = mask;
  later.set(10, 20, false);
  fillRect(later, 50, 30, 10, 5);
  EXPECT_EQ(later.changedBox(mask), (Box{0.1, 0.4, 0.5, 0.3}));
}

TEST(PixelMask, InkedCountsOnlyPixelsInsideTheMask) {
  Mask mask(10, 10);
  mask.set(0, 0);
  mask.set(1, 0);
  EXPECT_FALSE(mask.inked(0, 0));
  mask.set(0, 1);
  EXPECT_TRUE(mask.inked(0, 0));
  EXPECT_FALSE(mask.inked(5, 5));
}

TEST(PixelMask, BlobTouchesWithinADistance) {
  Mask mask(20, 20);
  fillRect(mask, 5, 5, 3, 3);
  const auto blob = mask.components(1).at(0);
  EXPECT_TRUE(blob.touches(9, 6, 2, mask));
  EXPECT_FALSE(blob.touches(10, 6, 2.5, mask));
  EXPECT_FALSE(blob.touches(6, 6, -1, mask));
}

// Two text lines, 4 rows each, `gap` empty rows apart, the lower one wider.
Mask twoLines(int gap) {
  Mask mask(200, 100);
  fillRect(mask, 40, 30, 60, 4);
  fillRect(mask, 40, 34 + gap, 100, 4);
  return mask;
}

TEST(PixelMask, TightenMergesLinesAcrossShortGaps) {
  const Box loose{0.1, 0.2, 0.8, 0.4};
  const auto merged = twoLines(2).tighten(loose, 0, false, 1);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, (Box{0.2, 0.3, 0.5, 0.1}));

  // Three empty rows split them; one line kept, the heavier (lower) one.
  const auto heavier = twoLines(3).tighten(loose, 0, false, 1);
  ASSERT_TRUE(heavier);
  EXPECT_EQ(*heavier, (Box{0.2, 0.37, 0.5, 0.04}));
  const auto both = twoLines(3).tighten(loose, 0, false, 2);
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, (Box{0.2, 0.3, 0.5, 0.11}));
}

TEST(PixelMask, TightenRefusals) {
  Mask word(200, 100);
  fillRect(word, 150, 80, 12, 6);
  const Box whole{0, 0, 1, 1};
  // 12 × 6 pixels of 200 × 100 keep under 4 % of the box.
  EXPECT_FALSE(word.tighten(whole, 0, false, 1));
  const auto filled = word.tighten(whole, 0, true, 1);
  ASSERT_TRUE(filled);
  EXPECT_EQ(*filled, (Box{0.75, 0.8, 0.06, 0.06}));

  Mask row(200, 100);
  fillRect(row, 20, 50, 150, 1);
  EXPECT_FALSE(row.tighten(whole, 0, true, 1));  // one qualifying row
  Mask column(200, 100);
  fillRect(column, 50, 10, 1, 80);
  EXPECT_FALSE(column.tighten(whole, 0, true, 1));  // one column
  EXPECT_FALSE(word.tighten(Box{1.5, 1.5, 0.2, 0.2}, 0, true, 1));
  EXPECT_FALSE(word.tighten(Box{0, 0, std::nan(""), 1}, 0, true, 1));
  EXPECT_FALSE(word.tighten(Box{-1e300, 0, 1e300, 1}, 0, true, 1));
}

TEST(PixelMask, TightenPadOnlyWidensTheSearch) {
  Mask mask(200, 100);
  fillRect(mask, 40, 30, 60, 10);
  const auto got = mask.tighten(Box{0.25, 0.35, 0.3, 0.1}, 0.1, true, 1);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Box{0.2, 0.3, 0.3, 0.1}));
}

}  // namespace
