// The frame composer on small flat frames: where footage lands (headroom
// reduction, fill or fit, user transform), opacity and blend, the stacking
// of footage and motion placements, the untouched pass-through, and the
// mixing of untouched sources in their own Y'CbCr samples.

#include "Engine/Composition/FrameComposer.h"
#include "Platform/Image/PixelOps.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <QPainter>

#include <array>
#include <cstring>

namespace {

VideoFrame flatFrame(QSize size, QColor c) { return VideoFrame::fromImage(Pixels::solid(size, c)); }

QorLayer layer(int32_t track, double z = 0) {
  QorLayer l;
  l.trackID = track;
  l.zIndex = z;
  return l;
}

FrameComposer::FrameSource frames(std::map<int32_t, VideoFrame> byTrack) {
  return [byTrack](const QorLayer& l) {
    auto it = byTrack.find(l.trackID);
    return it == byTrack.end() ? VideoFrame{} : it->second;
  };
}

QImage compose(const QList<QorLayer>& layers, const FrameComposer::FrameSource& source,
               QSize canvas = QSize(32, 18), double seconds = 0,
               const QList<QorMotionPlacement>& motions = {},
               const RenderServices& services = RenderServices::standard()) {
  return FrameComposer::compose(layers, motions, canvas, seconds, FrameComposer::kFull, false,
                                source, services);
}

// A flat decoded 4:2:0 picture (BT.709, limited range) of Y'CbCr samples.
VideoFrame yuvFrame(QSize size, int y, int cb, int cr) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = size.width();
  f->height = size.height();
  f->colorspace = AVCOL_SPC_BT709;
  f->color_range = AVCOL_RANGE_MPEG;
  if (av_frame_get_buffer(f, 0) < 0) return {};
  for (int row = 0; row < f->height; ++row)
    std::memset(f->data[0] + row * f->linesize[0], y, size_t(f->width));
  for (int row = 0; row < f->height / 2; ++row) {
    std::memset(f->data[1] + row * f->linesize[1], cb, size_t(f->width / 2));
    std::memset(f->data[2] + row * f->linesize[2], cr, size_t(f->width / 2));
  }
  return VideoFrame::adopt(f);
}

// The samples of a 4:2:0 frame at a pixel.
std::array<int, 3> samples(const VideoFrame& frame, int x, int y) {
  const AVFrame* f = frame.frame.get();
  return {f->data[0][y * f->linesize[0] + x], f->data[1][(y / 2) * f->linesize[1] + x / 2],
          f->data[2][(y / 2) * f->linesize[2] + x / 2]};
}

void expectRgb(const QImage& image, QPoint at, QColor want, int tolerance = 1) {
  const QRgb p = image.pixel(at);
  SCOPED_TRACE(testing::Message() << "at " << at.x() << "," << at.y() << " got " << qRed(p) << ","
                                  << qGreen(p) << "," << qBlue(p));
  EXPECT_NEAR(qRed(p), want.red(), tolerance);
  EXPECT_NEAR(qGreen(p), want.green(), tolerance);
  EXPECT_NEAR(qBlue(p), want.blue(), tolerance);
}

TEST(FrameComposer, OversizedFramesAreReducedOnceToTheHeadroom) {
  struct Case {
    QSize source;
    FrameComposer::Quality quality;
    QSize working;
  };
  const Case cases[] = {
      {QSize(3840, 2160), FrameComposer::kFull, QSize(3072, 1728)},
      {QSize(3840, 2160), FrameComposer::kDraft, QSize(1536, 864)},
      {QSize(1920, 1080), FrameComposer::kFull, QSize(1920, 1080)},  // s = 1.6: kept
      {QSize(1920, 1080), FrameComposer::kDraft, QSize(1536, 864)},  // s = 0.8
      {QSize(2000, 1125), FrameComposer::kFull, QSize(2000, 1125)},  // s ≈ 1.54
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source.width() << " at " << c.quality.headroom);
    const auto p = FrameComposer::place(c.source, layer(1), QSize(1920, 1080), 0, c.quality);
    EXPECT_EQ(p.workingSize, c.working);
    // Wherever it was reduced, the picture still fills the canvas exactly.
    EXPECT_EQ(p.toCanvas.mapRect(QRectF(QPointF(), QSizeF(p.workingSize))),
              QRectF(0, 0, 1920, 1080));
  }
}

TEST(FrameComposer, FillsTheSameOrientationAndFitsTheOther) {
  struct Case {
    const char* name;
    QSize source, canvas;
    QRectF where;  // the picture's rectangle on the canvas
  };
  const Case cases[] = {
      {"portrait on wide fits", QSize(1080, 1920), QSize(1920, 1080),
       QRectF(656.25, 0, 607.5, 1080)},
      {"portrait on vertical fills", QSize(1080, 1920), QSize(1080, 1920),
       QRectF(0, 0, 1080, 1920)},
      {"wide on square fills, sides cut", QSize(1920, 1080), QSize(1080, 1080),
       QRectF(-420, 0, 1920, 1080)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = FrameComposer::place(c.source, layer(1), c.canvas, 0, FrameComposer::kFull);
    const QRectF got = p.toCanvas.mapRect(QRectF(QPointF(), QSizeF(p.workingSize)));
    EXPECT_NEAR(got.x(), c.where.x(), 0.01);
    EXPECT_NEAR(got.y(), c.where.y(), 0.01);
    EXPECT_NEAR(got.width(), c.where.width(), 0.01);
    EXPECT_NEAR(got.height(), c.where.height(), 0.01);
  }

  // In pixels: a white portrait frame on a small wide canvas leaves black
  // bars left and right.
  const QImage out =
      compose({layer(1)}, frames({{1, flatFrame(QSize(9, 16), Qt::white)}}), QSize(32, 18));
  expectRgb(out, QPoint(2, 9), Qt::black, 0);
  expectRgb(out, QPoint(29, 9), Qt::black, 0);
  expectRgb(out, QPoint(16, 9), Qt::white, 0);
}

TEST(FrameComposer, UserTransformScalesMovesTurnsAndIsBounded) {
  QorLayer l = layer(1);
  ClipTransform t;
  t.scale = 0.5;
  t.x = 0.25;   // a quarter of the width to the right
  t.y = -0.25;  // a quarter of the height up
  l.transform = t;
  auto p = FrameComposer::place(QSize(1920, 1080), l, QSize(1920, 1080), 0, FrameComposer::kFull);
  EXPECT_EQ(p.toCanvas.mapRect(QRectF(0, 0, 1920, 1080)), QRectF(960, 0, 960, 540));

  t = ClipTransform{};
  t.scale = 0.001;  // limited to 0.01 of the fitted size
  l.transform = t;
  p = FrameComposer::place(QSize(1920, 1080), l, QSize(1920, 1080), 0, FrameComposer::kFull);
  EXPECT_NEAR(p.toCanvas.mapRect(QRectF(0, 0, 1920, 1080)).width(), 19.2, 1e-6);

  // A quarter turn clockwise makes a wide frame portrait: it now fits a wide
  // canvas, and its top-left source corner lands at the top right.
  t = ClipTransform{};
  t.rotateDeg = 90;
  l.transform = t;
  p = FrameComposer::place(QSize(1920, 1080), l, QSize(1920, 1080), 0, FrameComposer::kFull);
  const QRectF r = p.toCanvas.mapRect(QRectF(0, 0, 1920, 1080));
  EXPECT_NEAR(r.width(), 607.5, 0.01);
  const QPointF corner = p.toCanvas.map(QPointF(0, 0));
  EXPECT_NEAR(corner.x(), r.right(), 0.01);
  EXPECT_NEAR(corner.y(), 0, 0.01);

  // A flip mirrors left and right.
  t = ClipTransform{};
  t.flipH = true;
  l.transform = t;
  p = FrameComposer::place(QSize(1920, 1080), l, QSize(1920, 1080), 0, FrameComposer::kFull);
  EXPECT_NEAR(p.toCanvas.map(QPointF(0, 0)).x(), 1920, 0.01);
}

TEST(FrameComposer, SourceOrientationTurnsStoredFrames) {
  // Stored 1920×1080, shown a quarter turn clockwise: portrait, so it fits
  // a wide canvas.
  QorLayer l = layer(1);
  l.preferredTransform = AffineTransform{0, 1, -1, 0, 1080, 0};
  const auto p =
      FrameComposer::place(QSize(1920, 1080), l, QSize(1920, 1080), 0, FrameComposer::kFull);
  const QRectF r = p.toCanvas.mapRect(QRectF(QPointF(), QSizeF(p.workingSize)));
  EXPECT_NEAR(r.width(), 607.5, 0.01);
  EXPECT_NEAR(r.height(), 1080, 0.01);
}

TEST(FrameComposer, MultiplyAtHalfOpacityIsTheHalfwayDissolve) {
  const QColor below(200, 120, 60);
  const QColor above(100, 200, 50);
  QorLayer top = layer(2, 1);
  top.blendMode = BlendMode::multiply;
  auto src = frames({{1, flatFrame(QSize(32, 18), below)}, {2, flatFrame(QSize(32, 18), above)}});
  auto mulCh = [](int b, int s) { return b * s / 255.0; };
  for (double op : {0.5, 1.0}) {
    SCOPED_TRACE(op);
    top.baseOpacity = op;
    const QImage out = compose({layer(1), top}, src);
    auto want = [&](int b, int s) { return int(std::lround(b * (1 - op) + mulCh(b, s) * op)); };
    expectRgb(out, QPoint(10, 10),
              QColor(want(below.red(), above.red()), want(below.green(), above.green()),
                     want(below.blue(), above.blue())));
  }
}

TEST(FrameComposer, OpacityRampsAndBaseOpacityMultiply) {
  QorLayer top = layer(2, 1);
  top.baseOpacity = 0.5;
  top.opacity = QorLayer::OpacityRamp{1, 3, 0, 1};
  auto src =
      frames({{1, flatFrame(QSize(32, 18), Qt::black)}, {2, flatFrame(QSize(32, 18), Qt::white)}});
  struct Case {
    double seconds;
    int grey;
  };
  for (Case c : {Case{0, 0}, Case{2, 64}, Case{5, 128}}) {
    SCOPED_TRACE(c.seconds);
    expectRgb(compose({layer(1), top}, src, QSize(32, 18), c.seconds), QPoint(5, 5),
              QColor(c.grey, c.grey, c.grey));
  }
  top.opacity = QorLayer::OpacityRamp{2, 2, 0.2, 0.8};  // start = end: `to` throughout
  EXPECT_DOUBLE_EQ(top.opacity->value(0), 0.8);
  expectRgb(compose({layer(1), top}, src, QSize(32, 18), 0), QPoint(5, 5), QColor(102, 102, 102));
}

TEST(FrameComposer, StacksByZWithMotionOverFootage) {
  // The motion renderer stand-in paints a flat colour chosen by z.
  RenderServices services;
  services.motion = [](const QorMotionPlacement& p, double, QSize canvas) {
    return Pixels::solid(canvas, p.zIndex < 1 ? QColor(Qt::red) : QColor(Qt::green));
  };
  QorMotionPlacement motion;
  motion.start = 1;
  motion.end = 2;
  motion.zIndex = 0;
  auto src = frames({{1, flatFrame(QSize(32, 18), Qt::blue)}});

  // Same z: the placement is drawn over the footage.
  expectRgb(compose({layer(1)}, src, QSize(32, 18), 1.5, {motion}, services), QPoint(3, 3), Qt::red,
            0);
  // Its window is start ≤ t < end.
  expectRgb(compose({layer(1)}, src, QSize(32, 18), 2.0, {motion}, services), QPoint(3, 3),
            Qt::blue, 0);
  // Footage above the placement covers it.
  expectRgb(compose({layer(1, 1)}, src, QSize(32, 18), 1.5, {motion}, services), QPoint(3, 3),
            Qt::blue, 0);
}

TEST(FrameComposer, MissingFramesAndEmptyInstructionsGiveTheBlackCanvas) {
  const QImage none = compose({}, {}, QSize(16, 9));
  ASSERT_EQ(none.size(), QSize(16, 9));
  expectRgb(none, QPoint(8, 4), Qt::black, 0);
  EXPECT_EQ(qAlpha(none.pixel(8, 4)), 255);
  // A layer whose frame is missing is left out; the one below still shows.
  const QImage out = compose({layer(1), layer(2, 1)},
                             frames({{1, flatFrame(QSize(16, 9), Qt::red)}}), QSize(16, 9));
  expectRgb(out, QPoint(8, 4), Qt::red, 0);
}

TEST(FrameComposer, PassesOneUntouchedFullFrameThrough) {
  const VideoFrame full = flatFrame(QSize(32, 18), Qt::red);
  auto src = frames({{1, full}});
  auto check = [&](const QList<QorLayer>& layers) {
    return FrameComposer::passThrough(layers, {}, QSize(32, 18), 0, src).has_value();
  };
  const auto same = FrameComposer::passThrough({layer(1)}, {}, QSize(32, 18), 0, src);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->image.constBits(), full.image.constBits());  // the very same pixels

  struct Case {
    const char* name;
    std::function<void(QorLayer&)> change;
  };
  const Case cases[] = {
      {"half opacity", [](QorLayer& l) { l.baseOpacity = 0.5; }},
      {"ramp",
       [](QorLayer& l) {
         l.opacity = QorLayer::OpacityRamp{0, 1, 0, 1};
       }},
      {"screen", [](QorLayer& l) { l.blendMode = BlendMode::screen; }},
      {"transform", [](QorLayer& l) { l.transform = ClipTransform{}; }},
      {"orientation", [](QorLayer& l) { l.preferredTransform = {-1, 0, 0, -1, 32, 18}; }},
      {"grade", [](QorLayer& l) { l.grade.exposure = 0.5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QorLayer l = layer(1);
    c.change(l);
    EXPECT_FALSE(check({l}));
  }
  EXPECT_FALSE(check({layer(1), layer(2)}));
  EXPECT_FALSE(FrameComposer::passThrough({layer(1)}, {}, QSize(64, 36), 0, src));
}

TEST(FrameComposer, ADissolveOfUntouchedSourcesIsMixedInTheirOwnSamples) {
  // Chroma at 250 and 6 is outside every RGB colour: through 8-bit RGB the
  // dissolve would clip it.
  const QSize size(32, 18);
  auto src = frames({{1, yuvFrame(size, 100, 250, 6)}, {2, yuvFrame(size, 201, 10, 240)}});
  QorLayer incoming = layer(2, 0.25);
  incoming.opacity = QorLayer::OpacityRamp{0, 1, 0, 1};  // a quarter in at 0.25 s
  const auto mixed = FrameComposer::composeYuv({layer(1), incoming}, {}, size, 0.25, src);
  ASSERT_TRUE(mixed && mixed->frame);
  EXPECT_EQ(mixed->size(), size);
  EXPECT_EQ(samples(*mixed, 5, 5), (std::array<int, 3>{125, 190, 65}));

  // A clip dissolved into itself comes out sample for sample as it went in.
  auto self = frames({{1, yuvFrame(size, 100, 250, 6)}, {2, yuvFrame(size, 100, 250, 6)}});
  for (double t : {0.1, 0.37, 0.9}) {
    const auto same = FrameComposer::composeYuv({layer(1), incoming}, {}, size, t, self);
    ASSERT_TRUE(same);
    EXPECT_EQ(samples(*same, 31, 17), (std::array<int, 3>{100, 250, 6})) << t;
  }
}

TEST(FrameComposer, TitlesGoOverUntouchedSourcesWhereTheyDraw) {
  // The motion stand-in draws an opaque white block in the top-left corner.
  RenderServices services;
  services.motion = [](const QorMotionPlacement&, double, QSize canvas) {
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter(&out).fillRect(QRect(0, 0, 8, 4), Qt::white);
    return out;
  };
  QorMotionPlacement title;
  title.start = 0;
  title.end = 2;
  title.zIndex = 1.5;
  const QSize size(32, 18);
  auto src = frames({{1, yuvFrame(size, 100, 250, 6)}});
  const auto out = FrameComposer::composeYuv({layer(1)}, {title}, size, 1, src, services);
  ASSERT_TRUE(out);
  EXPECT_EQ(samples(*out, 2, 2), (std::array<int, 3>{235, 128, 128}));
  EXPECT_EQ(samples(*out, 20, 10), (std::array<int, 3>{100, 250, 6}));  // the source's own
}

TEST(FrameComposer, LayersThatAskForMoreAreNotMixedInYuv) {
  const QSize size(32, 18);
  const VideoFrame yuv = yuvFrame(size, 100, 120, 130);
  QorMotionPlacement behind;
  behind.start = 0;
  behind.end = 2;
  behind.zIndex = 1;
  behind.behindSubject = SubjectMaskMode::person();
  struct Case {
    const char* name;
    std::function<void(QorLayer&)> change;
    std::map<int32_t, VideoFrame> frames;
    QList<QorMotionPlacement> motions;
  };
  const std::map<int32_t, VideoFrame> one{{1, yuv}};
  const Case cases[] = {
      {"transform", [](QorLayer& l) { l.transform = ClipTransform{}; }, one, {}},
      {"orientation", [](QorLayer& l) { l.preferredTransform = {-1, 0, 0, -1, 32, 18}; }, one, {}},
      {"grade", [](QorLayer& l) { l.grade.exposure = 0.5; }, one, {}},
      {"screen", [](QorLayer& l) { l.blendMode = BlendMode::screen; }, one, {}},
      {"picture in the working format", [](QorLayer&) {}, {{1, flatFrame(size, Qt::red)}}, {}},
      {"another size", [](QorLayer&) {}, {{1, yuvFrame(QSize(64, 36), 100, 120, 130)}}, {}},
      {"behind the subject", [](QorLayer&) {}, one, {behind}},
      {"no frame", [](QorLayer&) {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QorLayer l = layer(1);
    c.change(l);
    EXPECT_FALSE(FrameComposer::composeYuv({l}, c.motions, size, 1, frames(c.frames)));
  }
  // Two sources of different ranges are not one kind.
  AVFrame* full = av_frame_clone(yuv.frame.get());
  full->color_range = AVCOL_RANGE_JPEG;
  EXPECT_FALSE(FrameComposer::composeYuv({layer(1), layer(2, 1)}, {}, size, 0,
                                         frames({{1, yuv}, {2, VideoFrame::adopt(full)}})));
}

}  // namespace

TEST(FrameComposer, ComposingIntoAUsedBufferReplacesEveryPixel) {
  // The compositor composes into the output buffer it is handed, whose
  // content is whatever was there: the result must not depend on it.
  // The title stand-in covers a small part of the canvas.
  RenderServices services;
  services.motion = [](const QorMotionPlacement&, double, QSize canvas) {
    QImage title(canvas, QImage::Format_ARGB32_Premultiplied);
    title.fill(Qt::transparent);
    for (int y = 9; y < 13; ++y)
      for (int x = 8; x < 16; ++x) title.setPixel(x, y, qRgb(255, 255, 255));
    return title;
  };
  QorMotionPlacement title;
  title.end = 10;
  QorLayer small = layer(2, 1);
  small.transform = ClipTransform{};
  small.transform->scale = 0.5;
  QorLayer faint = layer(1);
  faint.baseOpacity = 0.4;
  struct Case {
    const char* name;
    QList<QorLayer> layers;
    QList<QorMotionPlacement> motions;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a full frame", {layer(1)}, {}},
      {"a faint full frame", {faint}, {}},
      {"a small picture on nothing", {small}, {}},
      {"title alone", {}, {title}},
      {"full frame, small picture and title", {layer(1), small}, {title}},
  };
  auto src = frames({{1, flatFrame(QSize(32, 18), QColor(30, 160, 90))},
                     {2, flatFrame(QSize(32, 18), QColor(200, 40, 10))}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage fresh = compose(c.layers, src, QSize(32, 18), 1, c.motions, services);
    QImage used = Pixels::solid(QSize(32, 18), QColor(255, 0, 255, 128));
    FrameComposer::composeInto(used, c.layers, c.motions, 1, FrameComposer::kFull, false, src,
                               services);
    EXPECT_EQ(used, fresh);
  }
}
