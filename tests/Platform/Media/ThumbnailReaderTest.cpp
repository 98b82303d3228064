// Thumbnails of one opened file at a series of times: the picture chosen for
// each window, whether the reader decodes forward or seeks, and the fitted,
// upright picture.

#include "Platform/Media/ThumbnailReader.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// counter.mp4 (2 s at 25 fps, a keyframe every 10 pictures): picture n is
// flat grey of limited-range luma 16 + 4n.
int frameIndex(const QImage& image) {
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  return int(std::lround(centre.red() * 219.0 / 255.0 / 4.0));
}

// Every answer lies in its window [t − 0.25, t + 0.25], whether the reader
// decodes forward from the last answer or seeks (a reader of its own for
// each time); past the end comes the last picture.
TEST(ThumbnailReader, TakesAPictureInsideEachWindow) {
  const QString file = MediaFixtures::path("counter.mp4");
  ASSERT_FALSE(file.isEmpty());
  constexpr int kLast = 49;
  struct Case {
    const char* name;
    QList<double> times;
  };
  const Case cases[] = {
      {"forward within one group", {0.3, 0.4, 0.45}},
      {"forward across keyframes", {0.1, 1.0, 1.99}},
      {"the same window twice", {1.0, 1.01}},
      {"back in time", {1.5, 0.5, 1.2}},
      {"past the end, then back", {1.9, 5.0, 0.3}},
      {"negative times count as 0", {-3}},
      {"a step inside one window", {0.62, 0.66, 0.7, 0.74}},
  };
  auto window = [&](double t) {
    const double at = std::max(t, 0.0);
    if (at > 2.0) return std::pair{kLast, kLast};
    return std::pair{std::max(0, int(std::ceil((at - 0.25) * 25 - 1e-9))),
                     std::min(kLast, int(std::floor((at + 0.25) * 25 + 1e-9)))};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = ThumbnailReader::open(file);
    ASSERT_TRUE(reader.ok());
    for (double t : c.times) {
      SCOPED_TRACE(t);
      const auto [first, last] = window(t);
      auto image = reader.value().frame(t, 0.25, QSize(160, 80));
      ASSERT_TRUE(image.ok()) << image.error().message.toStdString();
      EXPECT_GE(frameIndex(image.value()), first);
      EXPECT_LE(frameIndex(image.value()), last);
      auto alone = ThumbnailReader::open(file);
      ASSERT_TRUE(alone.ok());
      auto single = alone.value().frame(t, 0.25, QSize(160, 80));
      ASSERT_TRUE(single.ok());
      EXPECT_GE(frameIndex(single.value()), first);
      EXPECT_LE(frameIndex(single.value()), last);
    }
  }
}

TEST(ThumbnailReader, FitsUprightPicturesIntoTheBox) {
  struct Case {
    const char* fixture;
    QSize box;
    QSize size;
  };
  const Case cases[] = {
      {"h264_aac.mp4", QSize(160, 80), QSize(142, 80)},
      {"turned90.mp4", QSize(160, 80), QSize(45, 80)},    // 90 × 160 upright
      {"h264_aac.mp4", QSize(640, 320), QSize(160, 90)},  // never enlarged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const QString file = MediaFixtures::path(QString::fromLatin1(c.fixture));
    ASSERT_FALSE(file.isEmpty());
    auto reader = ThumbnailReader::open(file);
    ASSERT_TRUE(reader.ok());
    auto image = reader.value().frame(0.5, 0.25, c.box);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value().size(), c.size);
  }
}

TEST(ThumbnailReader, RefusesFilesWithoutPictures) {
  for (const char* fixture : {"sine.wav"}) {
    SCOPED_TRACE(fixture);
    auto reader = ThumbnailReader::open(MediaFixtures::path(QString::fromLatin1(fixture)));
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error().kind, MediaErrorKind::NoFrame);
  }
  EXPECT_FALSE(ThumbnailReader::open(QStringLiteral("/nowhere/clip.mov")).ok());
}

}  // namespace
