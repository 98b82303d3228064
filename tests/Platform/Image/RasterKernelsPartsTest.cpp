// The glow and the grain of a picture that is one value outside a drawn
// part, worked out near that part only, give the pixels of the same
// kernels run over the whole picture: full-size and reduced blurs, drawn
// parts in the middle, at the edges and absent, transparent and opaque
// surroundings, sides that are not multiples of the reduction, and the
// grain folded into the glow's pass.

#include "Platform/Image/RasterKernels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// `size` filled with `around` (premultiplied), with soft-edged marks drawn
// inside `drawn`.
QImage partlyDrawn(QSize size, QRgb around, QRect drawn) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(around);
  if (drawn.isEmpty()) return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(drawn);
  p.setPen(QPen(QColor(250, 220, 40, 200), 5));
  p.setBrush(QColor(40, 160, 255));
  p.drawEllipse(QRectF(drawn).adjusted(3, 3, -3, -3));
  p.drawLine(drawn.topLeft(), drawn.bottomRight());
  return image;
}

TEST(RasterKernelsParts, GlowAndGrainNearTheDrawnPartMatchTheWholePicture) {
  struct Case {
    const char* name;
    QSize size;
    QRgb around;
    QRect drawn;
    double radius;
  };
  const QRgb dark = qRgb(0x10, 0x18, 0x20);
  const QList<Case> cases{
      {"reduced, transparent, middle", {640, 360}, 0, {250, 120, 90, 70}, 24},
      {"reduced, opaque, middle", {640, 360}, dark, {250, 120, 90, 70}, 24},
      {"reduced, opaque, at the corner", {640, 360}, dark, {0, 0, 60, 50}, 18},
      {"reduced, transparent, right and bottom edges", {640, 360}, 0, {590, 320, 50, 40}, 24},
      {"full size, opaque, left edge", {640, 360}, dark, {0, 150, 40, 40}, 4},
      {"full size, transparent, middle", {640, 360}, 0, {300, 100, 30, 90}, 2.5},
      {"nothing drawn, opaque", {640, 360}, dark, {}, 24},
      {"odd sides", {643, 361}, dark, {200, 100, 80, 80}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage source = partlyDrawn(c.size, c.around, c.drawn);
    const RasterKernels::Uniform parts{c.drawn, c.around};

    QImage whole = source;
    RasterKernels::bloom(whole, c.radius, 0.6);
    QImage near = source;
    const RasterKernels::Uniform after = RasterKernels::bloom(near, c.radius, 0.6, parts);
    EXPECT_EQ(near, whole);
    // Outside what it reports, the glowed picture is one value.
    for (int y = 0; y < c.size.height(); y += 7)
      for (int x = 0; x < c.size.width(); x += 7)
        if (!after.inside.contains(x, y))
          ASSERT_EQ(reinterpret_cast<const QRgb*>(near.constScanLine(y))[x], after.outside);

    RasterKernels::grain(whole, 0.3, 173.3, -91.7);
    QImage grained = near;
    RasterKernels::grain(grained, 0.3, 173.3, -91.7, after);
    EXPECT_EQ(grained, whole);

    const RasterKernels::GrainAfter then{0.3, 173.3, -91.7};
    QImage fused = source;
    RasterKernels::bloom(fused, c.radius, 0.6, parts, &then);
    EXPECT_EQ(fused, whole);
  }
}

}  // namespace
