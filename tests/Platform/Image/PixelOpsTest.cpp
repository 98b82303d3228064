// The picture engine against numbers worked out by hand: YUV to RGB by the
// frame's own matrix and range, the blend modes and dissolves on flat
// colours, placement without smearing, Lanczos reduction.

#include "Platform/Image/PixelOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// A flat 4:2:0 frame of one Y′CbCr value.
VideoFrame flatYuv(int w, int h, int y, int cb, int cr, AVColorSpace matrix, AVColorRange range) {
  AVFrame* f = av_frame_alloc();
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_YUV420P;
  f->colorspace = matrix;
  f->color_range = range;
  EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
  for (int row = 0; row < h; ++row) memset(f->data[0] + row * f->linesize[0], y, size_t(w));
  for (int row = 0; row < (h + 1) / 2; ++row) {
    memset(f->data[1] + row * f->linesize[1], cb, size_t((w + 1) / 2));
    memset(f->data[2] + row * f->linesize[2], cr, size_t((w + 1) / 2));
  }
  return VideoFrame::adopt(f);
}

void expectPixel(const QImage& image, QPoint at, QColor want, int tolerance) {
  const QRgb p = image.pixel(at);
  SCOPED_TRACE(testing::Message() << "at " << at.x() << "," << at.y() << " got " << qRed(p) << ","
                                  << qGreen(p) << "," << qBlue(p) << "," << qAlpha(p));
  EXPECT_NEAR(qRed(p), want.red(), tolerance);
  EXPECT_NEAR(qGreen(p), want.green(), tolerance);
  EXPECT_NEAR(qBlue(p), want.blue(), tolerance);
  EXPECT_NEAR(qAlpha(p), want.alpha(), tolerance);
}

QImage flat(QColor c, QSize size = QSize(8, 8)) { return Pixels::solid(size, c); }

TEST(PixelOps, ConvertsYuvByTheFramesOwnMatrixAndRange) {
  // Y′CbCr of pure colours worked out from the standards' equations:
  // video range Y′ = 16 + 219·E′y, Cb/Cr = 128 + 224·E′c; full range
  // Y′ = 255·E′y, Cb/Cr = 128 + 255·E′c (clamped).
  struct Case {
    const char* name;
    int y, cb, cr;
    AVColorSpace matrix;
    AVColorRange range;
    QColor want;
  };
  const Case cases[] = {
      {"601 video red", 81, 90, 240, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, QColor(255, 0, 0)},
      {"709 video red", 63, 102, 240, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, QColor(255, 0, 0)},
      {"601 full red", 76, 85, 255, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, QColor(255, 0, 0)},
      {"709 video green", 173, 42, 26, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, QColor(0, 255, 0)},
      {"video-range black", 16, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, QColor(0, 0, 0)},
      {"video-range white", 235, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
       QColor(255, 255, 255)},
      {"full-range mid grey", 128, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG,
       QColor(128, 128, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = Pixels::toWorking(flatYuv(16, 16, c.y, c.cb, c.cr, c.matrix, c.range));
    ASSERT_EQ(image.size(), QSize(16, 16));
    expectPixel(image, QPoint(7, 7), c.want, 3);
  }
  // The same bytes read with the wrong matrix give a visibly different red:
  // 709 red bytes under 601 give R = 1.164·47 + 1.596·112 ≈ 233.
  const QImage wrong =
      Pixels::toWorking(flatYuv(16, 16, 63, 102, 240, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG));
  EXPECT_NEAR(qRed(wrong.pixel(7, 7)), 233, 3);
}

TEST(PixelOps, ConvertsStraightIntoAPictureOnlyWhatReplacesItWhole) {
  const VideoFrame red = flatYuv(16, 16, 81, 90, 240, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG);
  QImage used = Pixels::solid(QSize(16, 16), QColor(0, 255, 0, 100));
  ASSERT_TRUE(Pixels::convertInto(used, red));
  EXPECT_EQ(used, Pixels::toWorking(red));
  // At another size the picture is resampled to the target's.
  QImage half = Pixels::solid(QSize(8, 8), Qt::black);
  ASSERT_TRUE(Pixels::convertInto(half, red));
  expectPixel(half, QPoint(3, 3), QColor(255, 0, 0), 3);

  // Refused, leaving the caller to draw: a picture that is already RGB, a
  // frame with its own alpha, a target of another format.
  AVFrame* a = av_frame_alloc();
  a->width = 16;
  a->height = 16;
  a->format = AV_PIX_FMT_YUVA420P;
  ASSERT_EQ(av_frame_get_buffer(a, 0), 0);
  const VideoFrame withAlpha = VideoFrame::adopt(a);
  QImage target = Pixels::solid(QSize(16, 16), Qt::black);
  EXPECT_FALSE(Pixels::convertInto(target, VideoFrame::fromImage(Pixels::solid(QSize(16, 16)))));
  EXPECT_FALSE(Pixels::convertInto(target, withAlpha));
  QImage rgb(16, 16, QImage::Format_RGB888);
  EXPECT_FALSE(Pixels::convertInto(rgb, red));
}

TEST(PixelOps, BlendModesOnFlatColoursMatchTheirFormulas) {
  // Backdrop b and source s, channel values over 255, both opaque.
  const QColor b(200, 100, 40);
  const QColor s(100, 150, 250);
  auto ch = [](int v) { return v / 255.0; };
  auto mul = [&](double x, double y) { return x * y; };
  auto screen = [&](double x, double y) { return x + y - x * y; };
  auto hard = [&](double cb, double cs) {
    return cs <= 0.5 ? mul(cb, 2 * cs) : screen(cb, 2 * cs - 1);
  };
  auto overlay = [&](double cb, double cs) { return hard(cs, cb); };
  auto softLight = [&](double cb, double cs) {
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
  };
  auto add = [&](double x, double y) { return std::min(1.0, x + y); };
  struct Case {
    const char* name;
    Pixels::Blend mode;
    std::function<double(double, double)> f;  // (backdrop, source)
  };
  const Case cases[] = {
      {"multiply", Pixels::Blend::multiply, mul},
      {"screen", Pixels::Blend::screen, screen},
      {"overlay", Pixels::Blend::overlay, overlay},
      {"softLight", Pixels::Blend::softLight, softLight},
      {"add", Pixels::Blend::add, add},
  };
  for (const Case& c : cases) {
    for (double opacity : {1.0, 0.5}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << opacity);
      QImage canvas = flat(b);
      Pixels::blend(canvas, flat(s), QTransform(), c.mode, opacity);
      auto want = [&](int cb, int cs) {
        const double blended = c.f(ch(cb), ch(cs));
        return int(std::lround((ch(cb) * (1 - opacity) + blended * opacity) * 255));
      };
      expectPixel(
          canvas, QPoint(3, 3),
          QColor(want(b.red(), s.red()), want(b.green(), s.green()), want(b.blue(), s.blue())),
          c.mode == Pixels::Blend::softLight ? 2 : 1);
    }
  }
}

TEST(PixelOps, NormalOpacityScalesPremultipliedColourAndAlpha) {
  QImage canvas = flat(QColor(0, 0, 0));
  Pixels::drawOver(canvas, flat(QColor(200, 100, 50)), QTransform(), 0.25);
  expectPixel(canvas, QPoint(1, 1), QColor(50, 25, 13), 1);

  // A half-transparent source over white at full opacity.
  QImage white = flat(Qt::white);
  QImage half(8, 8, Pixels::kFormat);
  half.fill(QColor(255, 0, 0, 128));  // straight colour; stored premultiplied
  Pixels::drawOver(white, half, QTransform());
  expectPixel(white, QPoint(1, 1), QColor(255, 127, 127), 1);
}

TEST(PixelOps, DissolveIsALinearMixPerChannel) {
  QImage a = flat(QColor(0, 100, 200));
  Pixels::dissolve(a, flat(QColor(200, 100, 0)), 0.25);
  expectPixel(a, QPoint(0, 0), QColor(50, 100, 150), 1);
  QImage unchanged = flat(QColor(10, 20, 30));
  Pixels::dissolve(unchanged, flat(Qt::white, QSize(4, 4)), 0.5);  // sizes differ
  expectPixel(unchanged, QPoint(0, 0), QColor(10, 20, 30), 0);
}

TEST(PixelOps, WholePixelMovesCopyWithoutSmearing) {
  // A 2×2 picture with four distinct pixels moved by (3, 2): every pixel
  // lands exactly, and nothing spills into its neighbours.
  QImage src(2, 2, Pixels::kFormat);
  src.setPixel(0, 0, qRgb(255, 0, 0));
  src.setPixel(1, 0, qRgb(0, 255, 0));
  src.setPixel(0, 1, qRgb(0, 0, 255));
  src.setPixel(1, 1, qRgb(255, 255, 255));
  QImage canvas = flat(Qt::black);
  Pixels::drawOver(canvas, src, QTransform::fromTranslate(3, 2));
  EXPECT_EQ(canvas.pixel(3, 2), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(4, 2), qRgb(0, 255, 0));
  EXPECT_EQ(canvas.pixel(3, 3), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(4, 3), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel(5, 3), qRgb(0, 0, 0));
}

TEST(PixelOps, LanczosReductionKeepsFlatAreasAndEdges) {
  // Left half white, right half black, 64×32 reduced to 32×16: flat areas
  // stay exactly flat, the mean stays at half, and the edge stays sharp
  // (within two pixels of the middle).
  QImage src(64, 32, Pixels::kFormat);
  src.fill(Qt::black);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) src.setPixel(x, y, qRgb(255, 255, 255));
  const QImage out = Pixels::lanczosResize(src, QSize(32, 16));
  ASSERT_EQ(out.size(), QSize(32, 16));
  EXPECT_NEAR(qRed(out.pixel(4, 8)), 255, 1);
  EXPECT_NEAR(qRed(out.pixel(28, 8)), 0, 1);
  EXPECT_GE(qRed(out.pixel(13, 8)), 250);
  EXPECT_LE(qRed(out.pixel(18, 8)), 5);
  double sum = 0;
  for (int x = 0; x < 32; ++x) sum += qRed(out.pixel(x, 8));
  EXPECT_NEAR(sum / 32, 127.5, 2);

  EXPECT_TRUE(Pixels::lanczosResize(src, QSize()).isNull());
}

TEST(PixelOps, MaskKeepsTheSubjectAndClearsTheRest) {
  QImage image = flat(QColor(200, 100, 50));
  QImage mask(2, 1, QImage::Format_Grayscale8);  // left white, right black
  mask.setPixel(0, 0, qRgb(255, 255, 255));
  mask.setPixel(1, 0, qRgb(0, 0, 0));
  Pixels::applyMask(image, mask);  // stretched onto 8×8
  expectPixel(image, QPoint(0, 4), QColor(200, 100, 50), 0);
  EXPECT_EQ(qAlpha(image.pixel(7, 4)), 0);
}

}  // namespace
