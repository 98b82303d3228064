#include "PictureFixtures.h"

#include "QorPixels/Tracing.h"

#include <gtest/gtest.h>

namespace {

using PixelFixtures::fillDisc;
using PixelFixtures::fillRect;
using QorPixels::Blob;
using QorPixels::Edge;
using QorPixels::Mask;
using QorPixels::Trace;

Trace traced(const Mask& mask) { return QorPixels::trace(mask.blobs(), mask, mask); }

TEST(PixelTrace, TwoDotsJoinedByALineAreOneWalkedEdge) {
  Mask mask(200, 100);
  fillDisc(mask, 40, 50, 6);
  fillDisc(mask, 140, 50, 6);
  fillRect(mask, 40, 49, 100, 2);
  const Trace t = traced(mask);
  ASSERT_EQ(t.nodes.size(), 2u);
  EXPECT_EQ(t.edges, (std::vector<Edge>{{0, 1, std::nullopt}}));
  EXPECT_EQ(t.walkedEdges, 1);
  EXPECT_FALSE(t.edgesInferred);
  EXPECT_EQ(t.totalStrokes, 1);
  EXPECT_EQ(t.nodes[0].x, 0.2);
  EXPECT_EQ(t.nodes[0].y, 0.5);
  EXPECT_FALSE(t.nodes[0].appearsAtTile);
}

TEST(PixelTrace, AnIsolatedDotHangsOffAClearlyLargerOne) {
  struct Case {
    const char* name;
    double bigRadius;
    std::vector<Edge> edges;
  } cases[] = {
      {"at least 2.25 times the area", 9, {{0, 1, true}}},
      {"less than 2.25 times", 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mask mask(200, 100);
    fillDisc(mask, 50, 50, c.bigRadius);
    fillDisc(mask, 150, 50, 4);
    const Trace t = traced(mask);
    ASSERT_EQ(t.nodes.size(), 2u);
    EXPECT_GT(t.nodes[0].r, t.nodes[1].r);
    EXPECT_EQ(t.edges, c.edges);
    EXPECT_EQ(t.walkedEdges, 0);
    EXPECT_EQ(t.edgesInferred, !c.edges.empty());
  }
}

TEST(PixelTrace, ADotInTheMiddleEndsEachWalk) {
  Mask mask(300, 100);
  fillDisc(mask, 40, 50, 9);   // A, the largest
  fillDisc(mask, 150, 50, 7);  // B
  fillDisc(mask, 260, 50, 5);  // C
  fillRect(mask, 40, 49, 220, 2);
  const Trace t = traced(mask);
  ASSERT_EQ(t.nodes.size(), 3u);
  EXPECT_EQ(t.edges, (std::vector<Edge>{{0, 1, std::nullopt}, {1, 2, std::nullopt}}));
  EXPECT_EQ(t.walkedEdges, 2);
}

TEST(PixelTrace, AtMost600DotsAreLinked) {
  Mask mask(720, 430);
  fillDisc(mask, 10, 415, 8);  // one large dot, so every small one hangs off it
  int dots = 1;
  for (int row = 0; row < 20 && dots < 700; ++row)
    for (int col = 0; col < 35 && dots < 700; ++col, ++dots)
      fillDisc(mask, 10 + col * 20, 10 + row * 20, 3);
  const QorPixels::BlobSplit split = mask.blobs();
  ASSERT_EQ(split.nodes.size(), 700u);
  const Trace t = QorPixels::trace(split, mask, mask);
  EXPECT_EQ(t.nodes.size(), 600u);
  EXPECT_EQ(t.totalNodes, 700);
  EXPECT_EQ(t.edges.size(), 599u);
  for (const Edge& e : t.edges) {
    EXPECT_EQ(e.a, 0);
    EXPECT_LT(e.b, 600);
    EXPECT_EQ(e.inferred, true);
  }
}

TEST(PixelTrace, AWalkOutOfBudgetAddsNoEdge) {
  struct Case {
    const char* name;
    int length;
    size_t edges;
  } cases[] = {
      {"within the budget", 1500, 1},
      {"longer than the budget from both ends", 2600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mask mask(c.length + 40, 60);
    fillDisc(mask, 20, 30, 6);
    fillDisc(mask, c.length + 20, 30, 6);
    fillRect(mask, 20, 30, c.length, 1);
    EXPECT_EQ(traced(mask).edges.size(), c.edges);
  }
}

Blob strokeOf(int thickness) {
  Blob b;
  b.minX = 0;
  b.maxX = 99;
  b.minY = 0;
  b.maxY = thickness - 1;
  b.area = 100.0 * thickness;
  return b;
}

TEST(PixelTrace, StrokeWidthIsTheUpperMedianThickness) {
  const Mask mask(200, 100);
  const Trace three = QorPixels::trace({{}, {strokeOf(2), strokeOf(10), strokeOf(3)}}, mask, mask);
  EXPECT_EQ(three.strokeWidth, 0.03);
  EXPECT_TRUE(three.nodes.empty());
  EXPECT_TRUE(three.edges.empty());
  EXPECT_TRUE(three.isLineArt);
  const Trace two = QorPixels::trace({{}, {strokeOf(2), strokeOf(4)}}, mask, mask);
  EXPECT_EQ(two.strokeWidth, 0.04);
  EXPECT_FALSE(two.isLineArt);  // two blobs are not more than 2
  EXPECT_EQ(QorPixels::trace({}, mask, mask).strokeWidth, 0);
}

TEST(PixelTrace, HeavyCoverageIsNeverLineArt) {
  const Mask covered(200, 100, 0.3);
  const Trace t = QorPixels::trace({{}, {strokeOf(2), strokeOf(3), strokeOf(4), strokeOf(5)}},
                                   covered, covered);
  EXPECT_FALSE(t.isLineArt);
  EXPECT_EQ(t.totalStrokes, 4);
}

}  // namespace
