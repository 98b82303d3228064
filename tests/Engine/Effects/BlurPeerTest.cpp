// The blur effect against the ffmpeg command's gblur at the same sigma, on
// a 1080p test pattern (sharp edges, text, gradients), away from the
// borders where the two treat the outside of the picture differently.

#include "Engine/Effects/EffectStages.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

namespace {

TEST(BlurPeer, ABlurMatchesGblurAtTheSameSigma) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  constexpr int W = 1920, H = 1080;
  const QDir dir(TestSupport::sandboxRoot());
  const QString picture = dir.filePath(QStringLiteral("pattern.rgb"));
  const QByteArray raw =
      MediaFiles::rawVideo({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=1"}, {.frames = 1});
  ASSERT_TRUE(MediaFiles::writeAll(picture, raw));
  ASSERT_EQ(raw.size(), W * H * 3);
  Pixels::FloatImage source(W, H);
  for (size_t i = 0; i < source.pixels(); ++i)
    for (size_t c = 0; c < 3; ++c) source.rgb[c][i] = float(uchar(raw[qsizetype(i * 3 + c)])) / 255;

  for (double radius : {2.0, 8.0, 24.0}) {
    SCOPED_TRACE(radius);
    const QByteArray expected = MediaFiles::rawVideo(
        {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "1920x1080", "-i", picture},
        {.filter =
             QStringLiteral("format=gbrpf32le,gblur=sigma=%1:steps=6,format=rgb24").arg(radius),
         .frames = 1});
    ASSERT_EQ(expected.size(), W * H * 3);

    Pixels::FloatImage ours = source;
    EffectStages::applyBlur(radius, ours);
    const int margin = int(std::ceil(4 * radius));
    double total = 0;
    qint64 count = 0;
    int furthest = 0;
    for (int y = margin; y < H - margin; ++y)
      for (int x = margin; x < W - margin; ++x) {
        const size_t i = size_t(y) * W + size_t(x);
        for (size_t c = 0; c < 3; ++c) {
          const int mine = int(std::lround(std::clamp(ours.rgb[c][i], 0.0f, 1.0f) * 255));
          const int d = std::abs(mine - uchar(expected[qsizetype(i * 3 + c)]));
          total += d;
          furthest = std::max(furthest, d);
          ++count;
        }
      }
    const double mean = total / double(count);
    EXPECT_LT(mean, 1.0) << "mean level difference " << mean << ", furthest " << furthest;
    RecordProperty(QStringLiteral("mean_r%1").arg(radius).toStdString(), std::to_string(mean));
  }
}

}  // namespace
