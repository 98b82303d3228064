// Rect and circle rasters (size, key, margins, fill, gradient, outline,
// shadow, cache) and the path painter (points, closing, smoothing, trim).

#include "Engine/MotionRenderer/PathPainter.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "MotionRenderFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace MotionRenderFixtures;
using MotionRenderer::Picture;

namespace {

const QSize kHD(1920, 1080);

MotionAnimation hold(MotionAnimation::Property p, double value) {
  MotionAnimation a;
  a.property = p;
  a.from = value;
  a.to = value;
  a.endSec = 0;
  return a;
}

MotionLayer shape(MotionLayer::Kind kind, double sizeRel) {
  MotionLayer l;
  l.kind = kind;
  l.sizeRel = sizeRel;
  l.colorHex = "#FF0000";
  return l;
}

// A path's picture where it lies on a canvas of `size`.
QImage onCanvas(const Picture& p, QSize size) {
  QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setTransform(p.toLocal);
  painter.drawImage(QPointF(0, 0), p.image);
  return canvas;
}

// The key's fields (the shadow's four numbers make field 10 span four).
QStringList keyOf(const MotionLayer& l, QSize canvas = kHD) {
  const auto g = MotionRenderer::shapeGeometry(l, canvas, 0);
  return g ? MotionRenderer::shapeKey(l, *g, canvas).split(u'|') : QStringList();
}

TEST(ShapePainter, SizesCornersAndMargins) {
  struct Case {
    const char* name;
    MotionLayer layer;
    QSizeF size;
    QString corner;
    int pad;
  };
  auto with = [](auto edit) {
    MotionLayer l = shape(MotionLayer::Kind::rect, 0.2);
    edit(l);
    return l;
  };
  const Case cases[] = {
      {"sizeRel alone is a square", with([](MotionLayer&) {}), {384, 384}, "23.04", 0},
      {"heightRel against the height, corner 0.06 × 108",
       with([](MotionLayer& l) { l.heightRel = 0.1; }),
       {384, 108},
       "6.48",
       0},
      {"cornerRadiusRel 0.9 is used as 0.5",
       with([](MotionLayer& l) {
         l.heightRel = 0.1;
         l.cornerRadiusRel = 0.9;
       }),
       {384, 108},
       "54.00",
       0},
      {"a circle's radius is 0 whatever it asks",
       with([](MotionLayer& l) {
         l.kind = MotionLayer::Kind::circle;
         l.cornerRadiusRel = 0.3;
       }),
       {384, 384},
       "0.00",
       0},
      {"outline 4 at 1080 lines: pad 3",
       with([](MotionLayer& l) {
         l.strokeColorHex = "#000000";
         l.strokeWidth = 4;
       }),
       {384, 384},
       "23.04",
       3},
      {"an outline colour that does not parse: no outline, no pad",
       with([](MotionLayer& l) {
         l.strokeColorHex = "black";
         l.strokeWidth = 4;
       }),
       {384, 384},
       "23.04",
       0},
      {"shadow opacity 0.0005: no shadow, no margin",
       with([](MotionLayer& l) {
         l.shadowColorHex = "#000000";
         l.shadowOpacity = 0.0005;
       }),
       {384, 384},
       "23.04",
       0},
      {"shadow: ceil(0.5 sw + max|offset| + 2 radius) + 1",
       with([](MotionLayer& l) {
         l.strokeColorHex = "#000000";
         l.strokeWidth = 4;
         l.shadowColorHex = "#000000";
         l.shadowX = -3;
         l.shadowY = 6;
         l.shadowRadius = 12;
       }),
       {384, 384},
       "23.04",
       2 + 6 + 24 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = MotionRenderer::shapeGeometry(c.layer, kHD, 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->size, c.size);
    EXPECT_EQ(g->pad, c.pad);
    const QStringList key = keyOf(c.layer);
    ASSERT_EQ(key.size(), 14);
    EXPECT_EQ(key[1], QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()));
    EXPECT_EQ(key[2], c.corner);
    const std::optional<Picture> p = MotionRenderer::shapeLayer(c.layer, kHD, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->extent(),
              QRectF(-c.pad, -c.pad, c.size.width() + 2 * c.pad, c.size.height() + 2 * c.pad));
  }

  MotionLayer shrinking = with([](MotionLayer&) {});
  shrinking.animations = {hold(MotionAnimation::Property::width, 0.001)};
  EXPECT_FALSE(MotionRenderer::shapeLayer(shrinking, kHD, 0)) << "0.384 px draws nothing";
  MotionLayer huge = with([](MotionLayer&) {});
  huge.sizeRel = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(MotionRenderer::shapeLayer(huge, kHD, 0)) << "no size that is not a number";
}

TEST(ShapePainter, AHundredPixelRectWithA4PixelOutline) {
  MotionLayer l = shape(MotionLayer::Kind::rect, 100.0 / 1920);
  l.strokeColorHex = "#0000FF";
  l.strokeWidth = 4;
  l.cornerRadiusRel = 0;
  const std::optional<Picture> p = MotionRenderer::shapeLayer(l, kHD, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->image.size(), QSize(106, 106));
  EXPECT_EQ(p->extent(), QRectF(-3, -3, 106, 106));
  const QImage& im = p->image;
  EXPECT_EQ(im.pixel(53, 53), qRgb(255, 0, 0)) << "the fill";
  EXPECT_EQ(im.pixel(3, 53), qRgb(0, 0, 255)) << "the outline straddles the edge";
  EXPECT_EQ(im.pixel(1, 53), qRgb(0, 0, 255)) << "half of it outside";
  EXPECT_EQ(qAlpha(im.pixel(0, 53)), 0);

  const QStringList key = keyOf(l);
  EXPECT_EQ(key, (QStringList{"rect", "100x100", "0.00", "#FF0000", "-", "0", "#0000FF", "4.0", "-",
                              "0.60", "12.0", "0.0", "6.0", "1080"}));
}

TEST(ShapePainter, FillGradientAndShadow) {
  MotionLayer l = shape(MotionLayer::Kind::rect, 0.1);  // 192 × 192
  l.colorHex = "no colour";
  const QImage white = MotionRenderer::shapeLayer(l, kHD, 0)->image;
  EXPECT_EQ(white.pixel(96, 96), qRgb(255, 255, 255)) << "a fill that does not parse is white";

  l.colorHex = "#FF0000";
  l.gradientColorHex = "#0000FF";
  QImage g = MotionRenderer::shapeLayer(l, kHD, 0)->image;
  EXPECT_GT(qRed(g.pixel(96, 4)), 240) << "at angle 0 the fill colour is at the top";
  EXPECT_GT(qBlue(g.pixel(96, 187)), 240);
  l.gradientAngleDeg = 90;
  g = MotionRenderer::shapeLayer(l, kHD, 0)->image;
  EXPECT_GT(qRed(g.pixel(187, 96)), 240) << "at 90 degrees it is on the right";
  EXPECT_GT(qBlue(g.pixel(4, 96)), 240);
  l.gradientColorHex = "#zzzzzz";
  EXPECT_EQ(MotionRenderer::shapeLayer(l, kHD, 0)->image.pixel(4, 96), qRgb(255, 0, 0))
      << "a gradient colour that does not parse drops the gradient";

  MotionLayer shadowed = shape(MotionLayer::Kind::rect, 0.1);
  shadowed.cornerRadiusRel = 0;
  shadowed.shadowColorHex = "#000000";
  shadowed.shadowOpacity = 1;
  shadowed.shadowRadius = 0;
  shadowed.shadowX = 0;
  shadowed.shadowY = 10;  // 10 px down at 1080 lines
  const std::optional<Picture> p = MotionRenderer::shapeLayer(shadowed, kHD, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->extent(), QRectF(-11, -11, 214, 214));
  // Local (96, 195) lies below the body, inside the shadow; (96, −5) above
  // the body has none.
  EXPECT_EQ(p->image.pixel(96 + 11, 195 + 11), qRgb(0, 0, 0));
  EXPECT_EQ(qAlpha(p->image.pixel(96 + 11, -5 + 11)), 0);
  EXPECT_EQ(p->image.pixel(96 + 11, 96 + 11), qRgb(255, 0, 0)) << "the fill lies over it";
}

TEST(ShapePainter, ShapesAreDrawnOncePerKey) {
  MotionRenderer::shapeCache().removeAllObjects();
  MotionLayer l = shape(MotionLayer::Kind::circle, 0.05);
  const std::optional<Picture> a = MotionRenderer::shapeLayer(l, kHD, 0);
  MotionLayer moved = l;
  moved.x = 0.1;
  moved.rotationDeg = 30;
  const std::optional<Picture> b = MotionRenderer::shapeLayer(moved, kHD, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->image.cacheKey(), b->image.cacheKey()) << "placement does not change the key";
  MotionLayer wider = l;
  wider.animations = {hold(MotionAnimation::Property::width, 1.5)};
  const std::optional<Picture> c = MotionRenderer::shapeLayer(wider, kHD, 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->image.size(), QSize(144, 96));
  EXPECT_NE(keyOf(wider), keyOf(l));
}

TEST(PathPainter, PointsTrimAndSkippedEntries) {
  const QSize canvas(1000, 500);
  MotionLayer l;
  l.kind = MotionLayer::Kind::path;
  l.smooth = false;
  l.points = QList<QList<double>>{{0.1, 0.5}, {0.9, 0.5}};
  EXPECT_EQ(MotionRenderer::pathPoints(l, canvas, 0), (QList<QPointF>{{100, 250}, {900, 250}}));

  struct Case {
    const char* name;
    double trim;
    QList<QPointF> points;
  } cases[] = {
      {"trim 0.5 ends half way", 0.5, {{100, 250}, {500, 250}}},
      {"trim 0.9995 draws the whole", 0.9995, {{100, 250}, {900, 250}}},
      {"trim 0.0005 draws nothing", 0.0005, {}},
      {"trim above 1 is 1", 3, {{100, 250}, {900, 250}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer t = l;
    t.animations = {hold(MotionAnimation::Property::trim, c.trim)};
    EXPECT_EQ(MotionRenderer::pathPoints(t, canvas, 0), c.points);
    EXPECT_EQ(MotionRenderer::pathLayer(t, canvas, 0).has_value(), !c.points.isEmpty());
  }

  MotionLayer skipped = l;
  skipped.points = QList<QList<double>>{{0.3}, {0.1, 0.5}, {0.9, 0.5, 7}};
  EXPECT_EQ(MotionRenderer::pathPoints(skipped, canvas, 0),
            (QList<QPointF>{{100, 250}, {900, 250}}))
      << "an entry of one number is skipped, extra numbers ignored";
  skipped.points = QList<QList<double>>{{0.3}, {0.1, 0.5}};
  EXPECT_FALSE(MotionRenderer::pathLayer(skipped, canvas, 0)) << "one valid point draws nothing";
  skipped.points.reset();
  EXPECT_FALSE(MotionRenderer::pathLayer(skipped, canvas, 0));

  const std::optional<Picture> p = MotionRenderer::pathLayer(l, canvas, 0);
  ASSERT_TRUE(p);
  EXPECT_TRUE(QRectF(0, 0, 1000, 500).contains(p->extent()))
      << "only the part of the canvas the stroke reaches";
  const QImage drawn = onCanvas(*p, canvas);
  EXPECT_GT(qAlpha(drawn.pixel(500, 250)), 200);
  EXPECT_EQ(qAlpha(drawn.pixel(500, 240)), 0) << "6 px wide (0.006 × 1000)";
  EXPECT_GT(qAlpha(drawn.pixel(98, 250)), 200) << "round caps";
  MotionLayer unparsed = l;
  unparsed.colorHex = "teal";
  EXPECT_EQ(onCanvas(*MotionRenderer::pathLayer(unparsed, canvas, 0), canvas).pixel(500, 250),
            qRgb(255, 255, 255))
      << "a colour that does not parse strokes white";
}

TEST(PathPainter, SmoothingPassesThroughEveryPointAndClosingComesFirst) {
  const QList<QPointF> four = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const QList<QPointF> s = MotionRenderer::smoothed(four);
  ASSERT_EQ(s.size(), 12 * 3 + 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s[12 * i], four[i]) << i;
  EXPECT_EQ(MotionRenderer::smoothed(four.mid(0, 2)), four.mid(0, 2)) << "two points stay";

  const QSize canvas(100, 100);
  MotionLayer triangle;
  triangle.kind = MotionLayer::Kind::path;
  triangle.points = QList<QList<double>>{{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}};
  triangle.closed = true;
  triangle.smooth = true;
  const QList<QPointF> closed = MotionRenderer::pathPoints(triangle, canvas, 0);
  ASSERT_EQ(closed.size(), 12 * 3 + 1) << "closed to four points, then smoothed";
  EXPECT_EQ(closed.first(), closed.last());
  // The closing segment (from (50, 90) back to (10, 10)) is curved: its
  // middle sample leaves the straight line.
  const QPointF mid = closed[12 * 2 + 6];
  const double offLine = std::abs((mid.x() - 50) * -80 - (mid.y() - 90) * -40) / std::hypot(40, 80);
  EXPECT_GT(offLine, 0.5);
}

TEST(PathPainter, TruncateEdges) {
  EXPECT_EQ(MotionRenderer::truncate({{1, 1}}, 0.5), (QList<QPointF>{{1, 1}}));
  EXPECT_EQ(MotionRenderer::truncate({{1, 1}, {1, 1}}, 0.5), (QList<QPointF>{{1, 1}, {1, 1}}))
      << "a line of length 0";
  EXPECT_EQ(MotionRenderer::truncate({{0, 0}, {10, 0}, {10, 10}}, 0.75),
            (QList<QPointF>{{0, 0}, {10, 0}, {10, 5}}));
}

TEST(PathPainter, AThinStrokeIsOnePixelWide) {
  const QSize canvas(1920, 100);
  MotionLayer l;
  l.kind = MotionLayer::Kind::path;
  l.smooth = false;
  l.roundCap = false;
  l.strokeWidthRel = 0.0001;
  l.points = QList<QList<double>>{{0.1, 0.505}, {0.9, 0.505}};  // centre on row 50
  const std::optional<Picture> p = MotionRenderer::pathLayer(l, canvas, 0);
  ASSERT_TRUE(p);
  const QImage drawn = onCanvas(*p, canvas);
  EXPECT_EQ(qAlpha(drawn.pixel(960, 50)), 255);
  EXPECT_EQ(qAlpha(drawn.pixel(960, 49)), 0);
  EXPECT_EQ(qAlpha(drawn.pixel(960, 51)), 0);
  EXPECT_EQ(drawn.pixel(960, 50), qRgb(0xF1, 0xEC, 0xE5)) << "the layer's colour";
}

}  // namespace
