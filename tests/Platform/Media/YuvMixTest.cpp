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
