#include "Engine/MotionRenderer/MotionGeometry.h"
#include "Engine/MotionRenderer/MotionPlacement.h"
#include "MotionRenderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace MotionRenderFixtures;
using MotionRenderer::HitBox;

namespace {

const QSize kCanvas(200, 100);

TEST(MotionGeometry, AnchorPoints) {
  const QRectF box(0, 0, 100, 50);
  struct Case {
    const char* anchor;
    QPointF point;
  } cases[] = {{"top", {50, 0}},     {"bottom", {50, 50}}, {"left", {0, 25}},
               {"right", {100, 25}}, {"center", {50, 25}}, {"middle", {50, 25}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    EXPECT_EQ(MotionRenderer::anchorPoint(c.anchor, box), c.point);
  }
}

TEST(MotionGeometry, PerspectiveTilt) {
  // Yaw 30 at distance 1 on a 10 × 10 picture: the right edge comes
  // nearer (f = 10 / 7.5), the left goes away (f = 10 / 12.5).
  const QPolygonF q = MotionRenderer::perspectiveCorners(QRectF(0, 0, 10, 10), 30, 0, 1);
  const double near = 10 / (10 - 2.5);
  const double far = 10 / 12.5;
  EXPECT_NEAR(near, 1.333, 0.001);
  EXPECT_NEAR(q[1].x(), 5 + 4.330127 * near, 1e-4) << "top right";
  EXPECT_NEAR(q[2].x(), 5 + 4.330127 * near, 1e-4) << "bottom right";
  EXPECT_NEAR(q[0].x(), 5 - 4.330127 * far, 1e-4) << "top left";
  EXPECT_NEAR(q[1].y(), 5 - 5 * near, 1e-4) << "the near edge grows, y down";
  EXPECT_NEAR(q[0].y(), 5 - 5 * far, 1e-4);

  // A positive pitch moves the top edge away: it shrinks.
  const QPolygonF pitched = MotionRenderer::perspectiveCorners(QRectF(0, 0, 10, 10), 0, 30, 1);
  EXPECT_LT(pitched[1].x() - pitched[0].x(), pitched[2].x() - pitched[3].x());
  // The near edge of a 100-pixel picture at yaw 89.9 and distance 0.2 is
  // magnified at most tenfold.
  const QPolygonF capped = MotionRenderer::perspectiveCorners(QRectF(0, 0, 100, 100), 89.9, 0, 0.2);
  EXPECT_NEAR(capped[1].y(), 50 - 50 * 10, 1e-6);
  EXPECT_TRUE(MotionRenderer::perspectived(QRectF(0, 0, 1, 10), 30, 0, 1).isIdentity())
      << "a 1-pixel-wide picture is not tilted";
  EXPECT_EQ(MotionRenderer::perspectiveCorners(QRectF(0, 0, 10, 10), 0, 0, 1),
            QPolygonF({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
}

TEST(MotionGeometry, CameraParallax) {
  const QSize canvas(1920, 1080);
  const MotionRenderer::CameraPose pan{0.1, 0, 1, 0};
  struct Case {
    double depth;
    double dx;
  } cases[] = {{1, -192}, {0.5, -96}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const QPointF moved =
        MotionRenderer::cameraTransform(pan, c.depth, canvas).map(QPointF(500, 300));
    EXPECT_NEAR(moved.x() - 500, c.dx, 1e-9);
    EXPECT_NEAR(moved.y(), 300, 1e-9);
  }
  const MotionRenderer::CameraPose zoom{0, 0, 2, 0};
  const QPointF z = MotionRenderer::cameraTransform(zoom, 0.5, canvas).map(QPointF(1060, 540));
  EXPECT_NEAR(z.x() - 960, 100 * std::sqrt(2.0), 1e-9) << "scale 2 at depth 0.5 is √2";
  const MotionRenderer::CameraPose none{0, 0, 0, 0};
  EXPECT_NEAR(MotionRenderer::cameraTransform(none, 1, canvas).map(QPointF(1060, 540)).x(), 960 + 1,
              1e-9)
      << "scale 0 is used as 0.01";
  const MotionRenderer::CameraPose roll{0, 0, 1, 90};
  const QPointF r = MotionRenderer::cameraTransform(roll, 1, canvas).map(QPointF(1060, 540));
  EXPECT_NEAR(r.x(), 960, 1e-9);
  EXPECT_NEAR(r.y(), 440, 1e-9) << "a positive roll turns counter-clockwise on screen";
}

TEST(MotionPlacement, VisibilityAndOpacity) {
  PaintersScope painters;
  struct Case {
    const char* name;
    double opacity;
    double scaleX;
    int alpha;
  } cases[] = {
      {"opacity 1.4 is opaque", 1.4, 1, 255},
      {"opacity 0.5", 0.5, 1, 128},
      {"opacity 0.0005 draws nothing", 0.0005, 1, 0},
      {"opacity not a number draws nothing", std::numeric_limits<double>::quiet_NaN(), 1, 0},
      {"negative opacity draws nothing", -0.5, 1, 0},
      {"scaleX 0 draws nothing", 1, 0, 0},
      {"negative scaleX draws nothing", 1, -1, 0},
      {"scaleX 0.0005 draws nothing", 1, 0.0005, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer l = rect(0.5, 0.5, 0.2);
    l.opacity = c.opacity;
    l.scaleX = c.scaleX;
    EXPECT_NEAR(alphaAt(render(spec({l}), kCanvas), 100, 50), c.alpha, 1);
  }
}

TEST(MotionPlacement, RevealShowsTheUpperPartInTheLowerPartOfTheBox) {
  PaintersScope painters;
  // A 40 × 40 box: red upper half, via a painter that draws two colours.
  MotionRenderer::Painters p;
  p.shape = [](const MotionLayer&, QSize, double) -> std::optional<MotionRenderer::Picture> {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    return MotionRenderer::Picture::at(image);
  };
  const PaintersScope twoColours(p);
  auto at = [](double reveal) {
    MotionLayer l = rect(0.5, 0.5, 0.2);
    MotionAnimation a;
    a.property = MotionAnimation::Property::reveal;
    a.from = reveal;
    a.to = reveal;
    a.endSec = 0;
    l.animations = {a};
    return render(spec({l}), kCanvas);  // box 80…120 × 30…70
  };
  const QImage half = at(0.5);
  EXPECT_EQ(alphaAt(half, 100, 40), 0) << "the upper half of the box is empty";
  EXPECT_EQ(half.pixel(100, 60), qRgb(255, 0, 0)) << "the red top shows below";
  const QImage whole = at(0.9995);
  EXPECT_EQ(whole.pixel(100, 40), qRgb(255, 0, 0));
  EXPECT_EQ(whole.pixel(100, 60), qRgb(0, 0, 255));
  EXPECT_EQ(alphaAt(at(0.0005), 100, 50), 0);
}

// The blur clamps the picture to its extent (edge pixels repeated
// outwards), so an opaque box stays opaque and grows by twice the radius;
// inside, a step between colours softens.
TEST(MotionPlacement, BlurGrowsThePictureByTwiceItsRadius) {
  MotionRenderer::Painters p;
  p.shape = [](const MotionLayer& l, QSize canvas,
               double t) -> std::optional<MotionRenderer::Picture> {
    const QSize size = MotionRenderer::shapeSize(l, canvas, t)->toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y)
      for (int x = size.width() / 2; x < size.width(); ++x)
        image.setPixel(x, y, qRgb(255, 255, 255));
    return MotionRenderer::Picture::at(image);
  };
  const PaintersScope halves(p);
  const QSize tall(400, 2160);
  MotionLayer l = rect(0.5, 0.5, 0.1);  // 40 × 40 at (180…220, 1060…1100)
  l.blur = 2;                           // radius 4 at 2160 lines
  const QList<HitBox> boxes = hitBoxes(spec({l}), 0, tall, {});
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].localExtent, QRectF(0, 0, 40, 40)) << "a shape anchors on its own box";
  const QImage frame = render(spec({l}), tall);
  EXPECT_EQ(alphaAt(frame, 180 - 8, 1080), 255) << "grown by 8 pixels";
  EXPECT_EQ(alphaAt(frame, 180 - 9, 1080), 0);
  EXPECT_EQ(qRed(frame.pixel(180 - 8, 1080)), 0) << "the repeated edge";
  const int mid = qRed(frame.pixel(200, 1080));
  EXPECT_GT(mid, 60);
  EXPECT_LT(mid, 200) << "the step is softened";
  MotionLayer faint = l;
  faint.blur = 0.05;
  const QImage sharp = render(spec({faint}), QSize(400, 1080));
  EXPECT_EQ(alphaAt(sharp, 179, 540), 0) << "a radius of 0.1 or less does nothing";
  EXPECT_EQ(qRed(sharp.pixel(200, 540)), 255);
  EXPECT_EQ(qRed(sharp.pixel(199, 540)), 0);
}

TEST(MotionPlacement, RepeatStepsAndScatter) {
  PaintersScope painters;
  MotionLayer l = rect(0.5, 0.5, 0.1);
  l.repeatCount = 4;
  l.repeatScale = 0.9;
  l.repeatRotationDeg = 15;
  const QList<HitBox> boxes = hitBoxes(spec({l}), 0, kCanvas, {});
  ASSERT_EQ(boxes.size(), 4);
  const QTransform& m = boxes[3].placement;
  EXPECT_NEAR(std::hypot(m.m11(), m.m12()), 0.729, 1e-9);
  EXPECT_NEAR(std::atan2(m.m12(), m.m11()) * 180 / M_PI, 45, 1e-9)
      << "turned 45 degrees clockwise on screen (y down)";

  MotionLayer scattered = rect(0.5, 0.5, 0.05);
  scattered.repeatCount = 3;
  scattered.repeatScatter = 0.2;
  const QList<HitBox> a = hitBoxes(spec({scattered}), 0, kCanvas, {});
  const QList<HitBox> b = hitBoxes(spec({scattered}), 0, kCanvas, {});
  EXPECT_EQ(a, b) << "the same scatter in every render";
  EXPECT_EQ(a[0].placement.map(QPointF(5, 5)), QPointF(100, 50)) << "copy 0 is not scattered";
  EXPECT_NE(a[1].placement.map(QPointF(5, 5)), QPointF(100, 50));
  const QList<HitBox> second = hitBoxes(spec({rect(0.5, 0.5, 0.05), scattered}), 0, kCanvas, {});
  EXPECT_NE(second[2].placement, a[1].placement) << "another place in the tree scatters otherwise";
}

TEST(MotionPlacement, FreeStandingTextIsKeptInTheFrame) {
  PaintersScope painters;  // text: a 20 × 10 block
  MotionLayer text;
  text.text = "edge";
  text.x = 0.98;
  text.y = 0.02;
  QList<HitBox> boxes = hitBoxes(spec({text}), 0, kCanvas, {});
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].placement.mapRect(boxes[0].localExtent), QRectF(180, 0, 20, 10));

  MotionAnimation ramp;
  ramp.property = MotionAnimation::Property::x;
  ramp.from = 0.98;
  ramp.to = 0.98;
  text.animations = {ramp};
  boxes = hitBoxes(spec({text}), 0, kCanvas, {});
  EXPECT_EQ(boxes[0].placement.mapRect(boxes[0].localExtent).right(), 206)
      << "a text with an x ramp may leave the frame";
}

TEST(MotionPlacement, CameraDepths) {
  PaintersScope painters;
  MotionSpec s = spec({rect(0.5, 0.5, 0.05), rect(0.5, 0.5, 0.05), rect(0.5, 0.5, 0.05)});
  s.layers[1].depth = 0.5;
  s.layers[2].depth = 0;
  s.camera = MotionCamera{};
  s.camera->x = 0.1;
  QList<double> xs;
  for (const HitBox& b : hitBoxes(s, 0, kCanvas, {}))
    xs << b.placement.map(b.localExtent.center()).x();
  EXPECT_EQ(xs, (QList<double>{80, 90, 100}));
  s.camera->x = 0;
  for (const HitBox& b : hitBoxes(s, 0, kCanvas, {}))
    EXPECT_EQ(b.placement.map(b.localExtent.center()).x(), 100) << "an identity camera";
}

TEST(MotionPlacement, MasksKeepOrCutTheMaskShape) {
  PaintersScope painters;
  MotionLayer mask = rect(0.5, 0.5, 0.1);  // 20 × 20 at the centre
  mask.isMaskSource = true;
  MotionLayer wide = rect(0.5, 0.5, 0.5, "#FF0000");  // 100 × 100
  wide.maskWith = 0;
  const QImage kept = render(spec({mask, wide}), kCanvas);
  EXPECT_EQ(kept.pixel(100, 50), qRgb(255, 0, 0));
  EXPECT_EQ(alphaAt(kept, 70, 50), 0) << "only inside the mask";

  wide.maskInvert = true;
  const QImage hole = render(spec({mask, wide}), kCanvas);
  EXPECT_EQ(alphaAt(hole, 100, 50), 0) << "an inverted mask cuts a hole";
  EXPECT_EQ(hole.pixel(70, 50), qRgb(255, 0, 0));

  for (int index : {2, -1}) {
    SCOPED_TRACE(index);
    wide.maskWith = index;
    EXPECT_EQ(render(spec({mask, wide}), kCanvas).pixel(70, 50), qRgb(255, 0, 0))
        << "an index outside the list leaves the copy unmasked";
  }
}

}  // namespace
