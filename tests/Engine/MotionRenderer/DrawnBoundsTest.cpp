// Motion frames drawn over their drawn bounds only give the pixels of the
// whole-canvas path: each case is composed over textured footage both ways
// (MotionRenderer::setWholeCanvas) and compared frame by frame, twice in a
// row on one thread so that the reused clear canvas shows no trace of the
// frame before. drawInto() leaves every pixel outside its bounds clear.

#include "Engine/Composition/FrameComposer.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Engine/MotionRenderer/MotionRenderFixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace {

using namespace MotionRenderFixtures;

MotionAnimation boundsRamp(MotionAnimation::Property property, double from, double to, double end) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.endSec = end;
  a.easing = MotionAnimation::Easing::linear;
  return a;
}

MotionLayer titleLayer(const QString& words, double x, double y) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::text;
  l.text = words;
  l.x = x;
  l.y = y;
  l.sizeRel = 0.08;
  return l;
}

// Footage with detail everywhere, so that a blend outside the right place
// or a missing one shows.
VideoFrame texturedFootage(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x)
      line[x] = qRgb((x * 7 + y) & 0xff, (y * 5) & 0xff, (x ^ y) & 0xff);
  }
  return VideoFrame::fromImage(image);
}

QImage composedFrame(const MotionSpec& spec, QSize size, double seconds, bool whole) {
  MotionRenderer::setWholeCanvas(whole);
  QorMotionPlacement p;
  p.spec = std::make_shared<const MotionSpec>(spec);
  p.end = 10;
  p.zIndex = 1;
  p.exact = true;
  QorLayer layer;
  const VideoFrame frame = texturedFootage(size);
  const QImage out = FrameComposer::compose({layer}, {p}, size, seconds, FrameComposer::kFull, true,
                                            [&](const QorLayer&) { return frame; });
  MotionRenderer::setWholeCanvas(false);
  return out;
}

// The largest difference of any channel, and where.
struct ChannelDifference {
  int most = 0;
  QPoint at;
};
ChannelDifference largestDifference(const QImage& a, const QImage& b) {
  ChannelDifference d;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const uchar*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const uchar*>(b.constScanLine(y));
    for (int x = 0; x < a.width() * 4; ++x)
      if (std::abs(pa[x] - pb[x]) > d.most) {
        d.most = std::abs(pa[x] - pb[x]);
        d.at = QPoint(x / 4, y);
      }
  }
  return d;
}

struct BoundsCase {
  const char* name;
  MotionSpec spec;
  QSize size{1280, 720};
  double seconds = 0.5;
};

QList<BoundsCase> boundsCases() {
  QList<BoundsCase> out;
  {
    MotionLayer t = titleLayer("Harbour lights", 0.5, 0.8);
    t.shadowColorHex = "#000000";
    t.shadowRadius = 12;
    t.shadowY = 6;
    t.shadowOpacity = 0.8;
    out.append({"a title with a shadow", spec({t})});
  }
  {
    // An x ramp turns keep-in-frame off: the text runs off the right edge.
    MotionLayer t = titleLayer("Running off the edge", 0.9, 0.3);
    t.animations = {boundsRamp(MotionAnimation::Property::x, 0.9, 1.1, 1)};
    t.strokeColorHex = "#FF0000";
    t.strokeWidth = 6;
    out.append({"text partly off the canvas", spec({t})});
  }
  {
    MotionLayer r = rect(0.01, 0.5, 0.1, "#40C0FF");
    r.blur = 20;
    MotionLayer c = rect(0.7, 0.005, 0.08, "#FFFFFF");
    c.kind = MotionLayer::Kind::circle;
    c.shadowColorHex = "#FF00FF";
    c.shadowRadius = 30;
    c.shadowX = 25;
    c.shadowOpacity = 1;
    out.append({"blur and shadow at the canvas edge", spec({r, c})});
  }
  {
    MotionLayer r = rect(0.3, 0.4, 0.12, "#FFD000");
    r.motionBlurSamples = 8;
    r.animations = {boundsRamp(MotionAnimation::Property::x, 0.1, 0.9, 1),
                    boundsRamp(MotionAnimation::Property::rotation, 0, 720, 1)};
    out.append({"motion blur of a fast shape", spec({r})});
  }
  {
    MotionLayer hidden = rect(0.5, 0.5, 0.2);
    hidden.opacity = 0;
    MotionLayer late = titleLayer("Later", 0.5, 0.5);
    late.repeatCount = 2;
    late.repeatDelaySec = 3;
    late.opacity = 0;
    out.append({"nothing drawn", spec({hidden, late})});
    out.append({"no layers", spec({})});
  }
  {
    MotionLayer inner = rect(0.2, 0.3, 0.1, "#20E060");
    inner.shadowColorHex = "#000000";
    inner.shadowRadius = 10;
    inner.shadowOpacity = 0.9;
    MotionLayer g;
    g.kind = MotionLayer::Kind::group;
    g.children = QList<MotionLayer>{inner, titleLayer("In a group", 0.3, 0.45)};
    g.scale = 0.7;
    g.rotationDeg = 12;
    g.x = 0.6;
    g.y = 0.55;
    MotionLayer multiply = rect(0.15, 0.7, 0.08, "#C04080");
    multiply.blend = "multiply";
    multiply.repeatCount = 3;
    multiply.repeatOffsetX = 0.05;
    MotionLayer mask = rect(0.5, 0.2, 0.15);
    mask.kind = MotionLayer::Kind::circle;
    mask.isMaskSource = true;
    MotionLayer masked = rect(0.5, 0.2, 0.2, "#FF8000");
    masked.maskWith = 2;
    out.append({"a group, a multiplied repeat and a mask", spec({g, multiply, mask, masked})});
  }
  {
    MotionLayer r = rect(0.3, 0.5, 0.1, "#FFFFFF");
    MotionLayer p;
    p.kind = MotionLayer::Kind::path;
    p.points = QList<QList<double>>{{0.1, 0.9}, {0.5, 0.7}, {0.95, 0.95}};
    p.colorHex = "#E0E8F0";
    p.strokeWidthRel = 0.004;
    MotionSpec s = spec({r, p});
    s.surface = MotionSurface{};
    s.surface->glow = 0.6;
    s.surface->grain = 0.5;
    out.append({"glow and grain on a transparent background", s});
    s.surface->glowRadius = 4;  // blurred at full size
    out.append({"a small glow at full size", s});
    s.surface->glowRadius.reset();
    s.background = "#101820";
    out.append({"glow and grain on an opaque background", s, QSize(1920, 1080)});
    // Sides that are not multiples of the glow's reduction.
    out.append({"glow and grain on an odd canvas", s, QSize(1003, 565)});
    s.background = "transparent";
    out.append({"glow and grain, transparent, odd canvas", s, QSize(1003, 565)});
  }
  return out;
}

TEST(DrawnBounds, ComposedFramesMatchTheWholeCanvasPath) {
  for (const BoundsCase& c : boundsCases()) {
    SCOPED_TRACE(c.name);
    const QImage reference = composedFrame(c.spec, c.size, c.seconds, true);
    ASSERT_FALSE(reference.isNull());
    // Twice: the second frame is drawn on the canvas the first one used.
    for (int round = 0; round < 2; ++round) {
      const QImage drawn = composedFrame(c.spec, c.size, c.seconds, false);
      const ChannelDifference d = largestDifference(drawn, reference);
      EXPECT_EQ(d.most, 0) << "round " << round << ", at " << d.at.x() << ", " << d.at.y();
    }
  }
}

TEST(DrawnBounds, OutsideTheBoundsTheCanvasStaysClear) {
  for (const BoundsCase& c : boundsCases()) {
    SCOPED_TRACE(c.name);
    QImage canvas(c.size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QRect bounds = MotionRenderer::drawInto(canvas, c.spec, c.seconds, true, {});
    EXPECT_EQ(canvas, MotionRenderer::image(c.spec, c.seconds, c.size, true, {}).value());
    EXPECT_TRUE(QRect(QPoint(), c.size).contains(bounds) || bounds.isEmpty());
    qsizetype stray = 0;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x)
        stray += !bounds.contains(x, y) && canvas.pixel(x, y) != 0;
    EXPECT_EQ(stray, 0);
    const bool opaque = c.spec.background != u"transparent";
    if (opaque) EXPECT_EQ(bounds, canvas.rect());
    if (QByteArray(c.name).startsWith("no") || QByteArray(c.name).startsWith("nothing"))
      EXPECT_TRUE(bounds.isEmpty());
  }
  // A title's bounds hold its ink and little more than it.
  MotionLayer t = titleLayer("Small", 0.5, 0.5);
  QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  const QRect bounds = MotionRenderer::drawInto(canvas, spec({t}), 0.5, true, {});
  EXPECT_LT(qint64(bounds.width()) * bounds.height(), 1280 * 720 / 8);
  EXPECT_TRUE(bounds.contains(640, 360));
}

}  // namespace
