// The composer's colour stage: a clip's grade drawn in export and preview
// quality, and a LUT grade measured against ffmpeg's lut3d filter on the
// same 1080p picture and the same ".cube" file.

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Effects/ColorGrade.h"
#include "Engine/Effects/CubeLUT.h"
#include "Platform/Image/PixelOps.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

QorLayer layer() {
  QorLayer l;
  l.trackID = 1;
  return l;
}

FrameComposer::FrameSource only(const VideoFrame& f) {
  return [f](const QorLayer&) { return f; };
}

// A smooth look with cross-talk between channels, written as a 33-point
// ".cube" file.
QByteArray lookCube() {
  QByteArray text = "TITLE \"look\"\nLUT_3D_SIZE 33\n";
  for (int b = 0; b < 33; ++b)
    for (int g = 0; g < 33; ++g)
      for (int r = 0; r < 33; ++r) {
        const double x = r / 32.0, y = g / 32.0, z = b / 32.0;
        const double luma = 0.2126 * x + 0.7152 * y + 0.0722 * z;
        const double s = x * x * (3 - 2 * x);
        const double out[3] = {0.05 + 0.6 * x + 0.3 * s, 0.9 * y + 0.1 * luma,
                               std::min(1.0, 0.1 + 0.7 * z + 0.15 * luma)};
        text += QByteArray::number(out[0], 'f', 6) + ' ' + QByteArray::number(out[1], 'f', 6) +
                ' ' + QByteArray::number(out[2], 'f', 6) + '\n';
      }
  return text;
}

// The raw picture as a decoded BT.709 video-range 4:2:0 frame.
VideoFrame yuvFrame(const QByteArray& raw, int w, int h) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = w;
  f->height = h;
  f->colorspace = AVCOL_SPC_BT709;
  f->color_range = AVCOL_RANGE_MPEG;
  if (av_frame_get_buffer(f, 0) < 0) return {};
  const char* p = raw.constData();
  for (int plane = 0; plane < 3; ++plane) {
    const int pw = plane ? w / 2 : w;
    const int ph = plane ? h / 2 : h;
    for (int y = 0; y < ph; ++y, p += pw) memcpy(f->data[plane] + y * f->linesize[plane], p, pw);
  }
  return VideoFrame::adopt(f);
}

TEST(FrameComposerGrade, ALutGradeMatchesFfmpegLut3d) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QDir dir(TestSupport::sandboxRoot());
  const QString cube = dir.filePath(QStringLiteral("look.cube"));
  {
    QFile f(cube);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lookCube());
  }
  const QString yuv = dir.filePath(QStringLiteral("picture.yuv"));
  constexpr int W = 1920, H = 1080;
  const QByteArray picture = MediaFiles::rawVideo({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=1"},
                                                  {.pixelFormat = "yuv420p", .frames = 1});
  ASSERT_TRUE(MediaFiles::writeAll(yuv, picture));
  // The peer: the same conversion to float RGB, then lut3d, then 8 bits.
  const QByteArray expected = MediaFiles::rawVideo(
      {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-i", yuv},
      {.filter = "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=bilinear,"
                 "format=gbrpf32le,lut3d=file='" +
                 cube + "':interp=trilinear,format=rgb24",
       .frames = 1});
  const VideoFrame frame = yuvFrame(picture, W, H);
  ASSERT_FALSE(frame.isNull());
  ASSERT_EQ(expected.size(), W * H * 3);

  const CubeLUT::LUT lut = CubeLUT::importCube(cube);
  QorLayer l = layer();
  l.grade.lutName = lut.name;
  l.grade.lutMix = 100;
  const QImage ours =
      FrameComposer::compose({l}, {}, QSize(W, H), 0, FrameComposer::kFull, true, only(frame));
  const QImage plain = FrameComposer::compose({layer()}, {}, QSize(W, H), 0, FrameComposer::kFull,
                                              true, only(frame));
  qint64 within = 0, moved = 0;
  for (int y = 0; y < H; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
    const QRgb* before = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
    for (int x = 0; x < W; ++x) {
      const uchar* e = reinterpret_cast<const uchar*>(expected.constData()) + (y * W + x) * 3;
      const int d = std::max({std::abs(qRed(line[x]) - e[0]), std::abs(qGreen(line[x]) - e[1]),
                              std::abs(qBlue(line[x]) - e[2])});
      within += d <= 1;
      moved += line[x] != before[x];
    }
  }
  const double share = double(within) / (W * H);
  EXPECT_GE(share, 0.999) << "pixels within one level of lut3d: " << share * 100 << " %";
  EXPECT_GT(moved, W * H / 2) << "the grade changed the picture";
}

TEST(FrameComposerGrade, PreviewAndExportDrawTheGradeAndItsStackEntries) {
  CubeLUT::registerBuiltIns();
  // A flat S-Log3 mid grey (code 420 of 1023) as the source.
  const int code = int(std::lround(420.0 / 1023 * 255));
  const VideoFrame frame =
      VideoFrame::fromImage(Pixels::solid(QSize(64, 36), QColor(code, code, code)));
  GradeSettings g;
  g.input = CameraLog::slog3;
  g.exposure = 0.5;
  g.lutName = QStringLiteral("Warm Film");
  Pixels::FloatImage want(1, 1);
  for (auto& plane : want.rgb) plane[0] = code / 255.0f;
  ColorGrade::apply(g, want);
  const QColor expected = QColor::fromRgbF(want.rgb[0][0], want.rgb[1][0], want.rgb[2][0]);
  ASSERT_GT(std::abs(expected.red() - code), 20) << "the grade must visibly change grey";

  QorLayer graded = layer();
  graded.grade = g;
  QorLayer stacked = layer();  // the grade as the entry of an effect stack
  ClipEffect entry = ClipEffect::make(ClipEffect::Kind::grade);
  entry.grade = g;
  stacked.effects = {entry};
  QorLayer halfStack = stacked;
  halfStack.effects[0].amount = 50;
  QorLayer masked = stacked;  // the default ellipse covers the centre
  masked.effects[0].mask = EffectMask{};

  const struct {
    const char* name;
    QorLayer layer;
    FrameComposer::Quality quality;
    bool exact;
    QColor want;
  } cases[] = {
      {"export", graded, FrameComposer::kFull, true, expected},
      {"preview, draft", graded, FrameComposer::kDraft, false, expected},
      {"stack entry", stacked, FrameComposer::kFull, true, expected},
      {"stack entry at 50", halfStack, FrameComposer::kFull, true,
       QColor((expected.red() + code + 1) / 2, (expected.green() + code + 1) / 2,
              (expected.blue() + code + 1) / 2)},
      {"masked stack entry", masked, FrameComposer::kFull, true, expected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out =
        FrameComposer::compose({c.layer}, {}, QSize(64, 36), 0, c.quality, c.exact, only(frame));
    const QRgb p = out.pixel(32, 18);
    EXPECT_NEAR(qRed(p), c.want.red(), 1);
    EXPECT_NEAR(qGreen(p), c.want.green(), 1);
    EXPECT_NEAR(qBlue(p), c.want.blue(), 1);
  }
  EXPECT_FALSE(FrameComposer::passThrough({graded}, {}, QSize(64, 36), 0, only(frame)));
}

}  // namespace
