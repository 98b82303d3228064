// Pictures mixed in their own Y'CbCr samples: mixes rounded from the
// samples themselves (out-of-range chroma kept), black in each range, drawn
// pictures laid over through the picture's matrix (chroma from the mean of
// the pixels a sample spans), and the kinds that are refused.

#include "Platform/Media/YuvMix.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Flat {
  int y;
  int cb;
  int cr;
};

// A flat 8×4 picture of `format`, BT.709, limited range unless `full`.
VideoFrame flat(Flat v, AVPixelFormat format = AV_PIX_FMT_YUV420P, bool full = false, int width = 8,
                int height = 4) {
  AVFrame* f = av_frame_alloc();
  f->format = format;
  f->width = width;
  f->height = height;
  f->colorspace = AVCOL_SPC_BT709;
  f->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  if (av_frame_get_buffer(f, 0) < 0) return {};
  if (!f->data[2]) return VideoFrame::adopt(f);  // not three planes: left as allocated
  const int cw = format == AV_PIX_FMT_YUV444P ? width : width / 2;
  const int ch =
      format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P ? height / 2 : height;
  for (int y = 0; y < height; ++y) std::memset(f->data[0] + y * f->linesize[0], v.y, width);
  for (int y = 0; y < ch; ++y) {
    std::memset(f->data[1] + y * f->linesize[1], v.cb, cw);
    std::memset(f->data[2] + y * f->linesize[2], v.cr, cw);
  }
  return VideoFrame::adopt(f);
}

Flat at(const VideoFrame& frame, int x, int y) {
  const AVFrame* f = frame.frame.get();
  const int cx = x >> (f->format == AV_PIX_FMT_YUV444P ? 0 : 1);
  const int cy = y >> (f->format == AV_PIX_FMT_YUV420P ? 1 : 0);
  return {f->data[0][y * f->linesize[0] + x], f->data[1][cy * f->linesize[1] + cx],
          f->data[2][cy * f->linesize[2] + cx]};
}

void expectSample(const VideoFrame& frame, int x, int y, Flat want, int tolerance = 0) {
  const Flat got = at(frame, x, y);
  SCOPED_TRACE(testing::Message() << "at " << x << "," << y << " got " << got.y << "," << got.cb
                                  << "," << got.cr);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.cb, want.cb, tolerance);
  EXPECT_NEAR(got.cr, want.cr, tolerance);
}

}  // namespace

TEST(YuvMix, MixesRoundFromTheSamplesAndKeepOutOfRangeChroma) {
  // Chroma at 250 and 6 lies outside what any RGB picture can carry: a
  // mix through 8-bit RGB would clip it.
  const VideoFrame a = flat({100, 250, 6});
  const VideoFrame b = flat({201, 10, 240});
  struct Case {
    double weight;
    Flat want;
  };
  const Case cases[] = {
      {0.0, {100, 250, 6}},
      {0.25, {125, 190, 65}},  // 100·¾ + 201·¼ = 125.25; 250·¾ + 10·¼ = 190; 6·¾ + 240·¼ = 64.5
      {0.5, {151, 130, 123}},  // 150.5, 130, 123 rounded half up
      {1.0, {201, 10, 240}},
      {1.7, {201, 10, 240}},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    std::optional<YuvPicture> p = YuvPicture::blackLike(a);
    ASSERT_TRUE(p);
    p->mix(a, 1.0);
    p->mix(b, c.weight);
    const VideoFrame out = p->take(2.5);
    expectSample(out, 3, 1, c.want);
    EXPECT_EQ(out.sourceSeconds, 2.5);
  }
}

TEST(YuvMix, BlackIsTheRangesBlackAndAFadeFromItIsLinear) {
  std::optional<YuvPicture> limited = YuvPicture::blackLike(flat({180, 90, 160}));
  ASSERT_TRUE(limited);
  expectSample(limited->take(), 0, 0, {16, 128, 128});
  std::optional<YuvPicture> full =
      YuvPicture::blackLike(flat({180, 90, 160}, AV_PIX_FMT_YUV420P, true));
  ASSERT_TRUE(full);
  expectSample(full->take(), 0, 0, {0, 128, 128});

  std::optional<YuvPicture> fade = YuvPicture::blackLike(flat({216, 28, 228}));
  fade->mix(flat({216, 28, 228}), 0.5);
  expectSample(fade->take(), 5, 2, {116, 78, 178});

  // Drawn over straight away, the black shows around the drawing.
  std::optional<YuvPicture> drawn = YuvPicture::blackLike(flat({180, 90, 160}));
  QImage picture(8, 4, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  picture.setPixel(0, 0, qRgba(255, 255, 255, 255));
  drawn->drawOver(picture, picture.rect());
  const VideoFrame out = drawn->take();
  expectSample(out, 0, 0, {235, 128, 128});
  expectSample(out, 5, 3, {16, 128, 128});
}

TEST(YuvMix, RefusesPicturesItCannotMixAndFramesOfAnotherKind) {
  EXPECT_FALSE(YuvPicture::blackLike(VideoFrame::fromImage(QImage(8, 4, QImage::Format_RGB32))));
  EXPECT_FALSE(YuvPicture::blackLike(flat({16, 128, 128}, AV_PIX_FMT_NV12)));
  EXPECT_FALSE(YuvPicture::blackLike(flat({16, 128, 128}, AV_PIX_FMT_YUV420P10LE)));

  std::optional<YuvPicture> p = YuvPicture::blackLike(flat({100, 120, 130}));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->accepts(flat({1, 2, 3})));
  EXPECT_FALSE(p->accepts(flat({1, 2, 3}, AV_PIX_FMT_YUV444P)));
  EXPECT_FALSE(p->accepts(flat({1, 2, 3}, AV_PIX_FMT_YUV420P, true)));  // full range
  EXPECT_FALSE(p->accepts(flat({1, 2, 3}, AV_PIX_FMT_YUV420P, false, 16, 4)));
  // A refused frame changes nothing.
  p->mix(flat({1, 2, 3}, AV_PIX_FMT_YUV444P), 1.0);
  expectSample(p->take(), 0, 0, {16, 128, 128});
}

TEST(YuvMix, DrawnPicturesGoOverThroughThePicturesMatrixAndRange) {
  // Premultiplied pixels: opaque white, half-covering white, opaque pure
  // red, and transparent (which leaves the out-of-range samples alone).
  struct Case {
    const char* name;
    QRgb pixel;
    bool full;
    Flat want;
  };
  const Case cases[] = {
      {"white", qRgba(255, 255, 255, 255), false, {235, 128, 128}},
      {"white, full range", qRgba(255, 255, 255, 255), true, {255, 128, 128}},
      // halfway from 100 to 235, the chroma halfway to neutral
      {"half white", qRgba(128, 128, 128, 128), false, {168, 189, 67}},
      // BT.709 red: Y' 16 + 219·0.2126, Cb 128 − 112·0.2126/0.9278, Cr 240
      {"red", qRgba(255, 0, 0, 255), false, {63, 102, 240}},
      {"clear", qRgba(0, 0, 0, 0), false, {100, 250, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<YuvPicture> p =
        YuvPicture::blackLike(flat({100, 250, 6}, AV_PIX_FMT_YUV420P, c.full));
    ASSERT_TRUE(p);
    p->mix(flat({100, 250, 6}, AV_PIX_FMT_YUV420P, c.full), 1.0);
    QImage picture(8, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(c.pixel);
    p->drawOver(picture, QRect(0, 0, 8, 4));
    expectSample(p->take(), 2, 2, c.want, 1);
  }
}

TEST(YuvMix, SubsampledChromaTakesTheMeanOfThePixelsItSpans) {
  std::optional<YuvPicture> p = YuvPicture::blackLike(flat({100, 200, 60}));
  ASSERT_TRUE(p);
  p->mix(flat({100, 200, 60}), 1.0);
  // One opaque white pixel in the 2×2 block of chroma sample (1, 0): its
  // luma is white, its neighbours' untouched, the chroma a quarter of the
  // way to neutral. Outside the drawn part nothing changes.
  QImage picture(8, 4, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  picture.setPixel(2, 0, qRgba(255, 255, 255, 255));
  p->drawOver(picture, QRect(2, 0, 1, 1));
  const VideoFrame out = p->take();
  expectSample(out, 2, 0, {235, 182, 77});
  expectSample(out, 3, 1, {100, 182, 77});
  expectSample(out, 0, 0, {100, 200, 60});
  expectSample(out, 4, 0, {100, 200, 60});
}

namespace {

// A picture of `format` filled with seeded noise over the whole code range
// (out-of-range chroma included), tagged `space` and `range`.
VideoFrame noisy(AVPixelFormat format, AVColorSpace space, AVColorRange range, int width,
                 int height, uint32_t seed) {
  AVFrame* f = av_frame_alloc();
  f->format = format;
  f->width = width;
  f->height = height;
  f->colorspace = space;
  f->color_range = range;
  if (av_frame_get_buffer(f, 0) < 0) return {};
  const bool halfHigh = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane > 0 && halfHigh ? (height + 1) / 2 : height;
    for (int i = 0; i < f->linesize[plane] * rows; ++i) {
      seed = seed * 1664525u + 1013904223u;
      f->data[plane][i] = uint8_t(seed >> 24);
    }
  }
  return VideoFrame::adopt(f);
}

// Premultiplied noise: a third of the pixels clear, a third opaque, the
// rest partly covering.
QImage noisyPicture(int width, int height, uint32_t seed) {
  QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
  const auto next = [&seed](int below) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 16) % uint32_t(below));
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int kind = next(3);
      const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : 1 + next(254);
      picture.setPixel(x, y, qRgba(next(alpha + 1), next(alpha + 1), next(alpha + 1), alpha));
    }
  return picture;
}

// The colour rule drawOver follows, in double precision and rounded once:
// old × (1 − a) + floor × a + the range's scale × the matrix's row of the
// premultiplied colour; a subsampled chroma sample takes the mean covering
// and colour of the pixels it spans within the picture and the frame.
void exactOver(AVFrame* f, const QImage& picture, QRect drawn, double kr, double kb, bool full) {
  const double kg = 1 - kr - kb;
  const double yScale = full ? 1 : 219.0 / 255;
  const double yFloor = full ? 0 : 16;
  const double cScale = full ? 1 : 224.0 / 255;
  const QRect within = picture.rect() & QRect(0, 0, f->width, f->height);
  const QRect r = drawn & within;
  const auto luma = [&](QRgb p) { return kr * qRed(p) + kg * qGreen(p) + kb * qBlue(p); };
  const auto put = [](uint8_t& sample, double v) {
    sample = uint8_t(std::clamp(std::lround(v), 0L, 255L));
  };
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = picture.pixel(x, y);
      const double a = qAlpha(p) / 255.0;
      uint8_t& s = f->data[0][y * f->linesize[0] + x];
      if (qAlpha(p) > 0) put(s, s * (1 - a) + yFloor * a + yScale * luma(p));
    }
  const int sw = f->format == AV_PIX_FMT_YUV444P || f->format == AV_PIX_FMT_YUVJ444P ? 0 : 1;
  const int sh = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P ? 1 : 0;
  for (int cy = r.top() >> sh; cy <= r.bottom() >> sh; ++cy)
    for (int cx = r.left() >> sw; cx <= r.right() >> sw; ++cx) {
      const QRect block = QRect(cx << sw, cy << sh, 1 << sw, 1 << sh) & within;
      double alpha = 0;
      double b = 0;
      double red = 0;
      for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x) {
          const QRgb p = picture.pixel(x, y);
          if (qAlpha(p) == 0) continue;
          alpha += qAlpha(p);
          b += qBlue(p) - luma(p);
          red += qRed(p) - luma(p);
        }
      if (alpha == 0) continue;
      const double n = block.width() * block.height();
      const double a = alpha / (255 * n);
      uint8_t& u = f->data[1][cy * f->linesize[1] + cx];
      uint8_t& v = f->data[2][cy * f->linesize[2] + cx];
      put(u, u * (1 - a) + 128 * a + cScale / (2 * (1 - kb)) * b / n);
      put(v, v * (1 - a) + 128 * a + cScale / (2 * (1 - kr)) * red / n);
    }
}

}  // namespace

TEST(YuvMix, DrawingOverMatchesTheExactMixWithinOneCodeValue) {
  struct Matrix {
    AVColorSpace space;
    double kr;
    double kb;
  };
  const Matrix bt709{AVCOL_SPC_BT709, 0.2126, 0.0722};
  const Matrix bt601{AVCOL_SPC_SMPTE170M, 0.299, 0.114};
  const Matrix bt2020{AVCOL_SPC_BT2020_NCL, 0.2627, 0.0593};
  struct Case {
    const char* name;
    AVPixelFormat format;
    Matrix matrix;
    AVColorRange range;
    QSize frame;
    QSize picture;
    QRect drawn;
  };
  const Case cases[] = {
      {"4:2:0 limited",
       AV_PIX_FMT_YUV420P,
       bt709,
       AVCOL_RANGE_MPEG,
       {64, 32},
       {64, 32},
       {0, 0, 64, 32}},
      {"4:2:0 full, odd edges",
       AV_PIX_FMT_YUV420P,
       bt601,
       AVCOL_RANGE_JPEG,
       {33, 17},
       {33, 17},
       {0, 0, 33, 17}},
      {"4:2:0 drawn part from odd corners",
       AV_PIX_FMT_YUV420P,
       bt709,
       AVCOL_RANGE_MPEG,
       {40, 20},
       {40, 20},
       {3, 5, 17, 9}},
      {"4:2:0, a picture short of the frame",
       AV_PIX_FMT_YUV420P,
       bt2020,
       AVCOL_RANGE_MPEG,
       {32, 16},
       {31, 15},
       {0, 0, 32, 16}},
      {"4:2:0 full by its format",
       AV_PIX_FMT_YUVJ420P,
       bt601,
       AVCOL_RANGE_UNSPECIFIED,
       {25, 13},
       {25, 13},
       {1, 1, 24, 12}},
      {"4:2:2 limited, odd edges",
       AV_PIX_FMT_YUV422P,
       bt709,
       AVCOL_RANGE_MPEG,
       {31, 9},
       {31, 9},
       {0, 0, 31, 9}},
      {"4:2:2 full",
       AV_PIX_FMT_YUV422P,
       bt2020,
       AVCOL_RANGE_JPEG,
       {48, 16},
       {48, 16},
       {5, 2, 30, 11}},
      {"4:4:4 limited",
       AV_PIX_FMT_YUV444P,
       bt601,
       AVCOL_RANGE_MPEG,
       {29, 11},
       {29, 11},
       {0, 0, 29, 11}},
      {"4:4:4 full",
       AV_PIX_FMT_YUV444P,
       bt709,
       AVCOL_RANGE_JPEG,
       {32, 16},
       {32, 16},
       {2, 3, 20, 10}},
  };
  uint32_t seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoFrame under =
        noisy(c.format, c.matrix.space, c.range, c.frame.width(), c.frame.height(), ++seed);
    ASSERT_TRUE(under.frame);
    const QImage picture = noisyPicture(c.picture.width(), c.picture.height(), ++seed);
    std::optional<YuvPicture> p = YuvPicture::blackLike(under);
    ASSERT_TRUE(p);
    p->mix(under, 1.0);
    p->drawOver(picture, c.drawn);
    const VideoFrame out = p->take();

    AVFrame* want = av_frame_clone(under.frame.get());
    ASSERT_EQ(av_frame_make_writable(want), 0);
    exactOver(want, picture, c.drawn, c.matrix.kr, c.matrix.kb,
              c.range == AVCOL_RANGE_JPEG || c.format == AV_PIX_FMT_YUVJ420P);
    const AVFrame* got = out.frame.get();
    int worst = 0;
    int differing = 0;
    int samples = 0;
    for (int plane = 0; plane < 3; ++plane) {
      const int w = plane == 0 || c.format == AV_PIX_FMT_YUV444P ? c.frame.width()
                                                                 : (c.frame.width() + 1) / 2;
      const int h =
          plane == 0 || (c.format != AV_PIX_FMT_YUV420P && c.format != AV_PIX_FMT_YUVJ420P)
              ? c.frame.height()
              : (c.frame.height() + 1) / 2;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int d = std::abs(got->data[plane][y * got->linesize[plane] + x] -
                                 want->data[plane][y * want->linesize[plane] + x]);
          worst = std::max(worst, d);
          differing += d != 0;
          ++samples;
        }
    }
    av_frame_free(&want);
    EXPECT_LE(worst, 1);
    // Rounding apart, the two agree: a differing sample is a rare tie.
    EXPECT_LT(differing * 100, samples) << differing << " of " << samples << " differ";
  }
}
