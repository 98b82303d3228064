// Thumbnails of one opened file at a series of times: the picture chosen for
// each window, whether the reader decodes forward or seeks, and the fitted,
// upright picture. The exact mode: the same pixels as a fresh still read at
// every time, from one forward pass that seeks only back in time or across
// a keyframe.

#include "Platform/Media/ThumbnailReader.h"

#include "MediaFixtures.h"
#include "Platform/Media/StillFrame.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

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

// Reading forward, a window with a keyframe at or before its time is
// answered from that keyframe by a seek (the pictures before it are not
// decoded); inside a group the reader decodes on. counter.mp4's keyframes
// are pictures 0, 10, 20, … (0.4 s apart).
TEST(ThumbnailReader, SeeksToAKeyframeAtTheTimeInsteadOfDecodingUpToIt) {
  const QString file = MediaFixtures::path("counter.mp4");
  ASSERT_FALSE(file.isEmpty());
  struct Case {
    const char* name;
    QList<double> times;
    QList<int> pictures;
    int seeks;
  };
  const Case cases[] = {
      {"the next keyframe is in the window", {0.4, 0.8}, {10, 20}, 2},
      {"the next time is inside the group", {0.4, 0.6}, {10, 12}, 1},
      {"half-second steps", {0.0, 0.5, 1.0, 1.5}, {0, 10, 22, 35}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = ThumbnailReader::open(file);
    ASSERT_TRUE(reader.ok());
    QList<int> pictures;
    for (double t : c.times) {
      auto image = reader.value().frame(t, 0.13, QSize(160, 80));
      ASSERT_TRUE(image.ok()) << image.error().message.toStdString();
      pictures.append(frameIndex(image.value()));
    }
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(reader.value().seekCount(), c.seeks);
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

// 12 s of 320 × 180 at 30 fps with a keyframe only at 0 and 10 s
// (-g 300), B-frames, every picture different.
QString longGroupFile() {
  static const QString file = [] {
    const QString f = TestSupport::sandboxRoot() + QStringLiteral("/gop300.mp4");
    const bool made = TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=12", "-c:v", "libx264",
         "-preset", "ultrafast", "-g", "300", "-keyint_min", "300", "-sc_threshold", "0", "-bf",
         "3", "-pix_fmt", "yuv420p", f});
    return made && QFileInfo(f).size() > 0 ? f : QString();
  }();
  return file;
}

// Compares each exact picture of one reader with a fresh still read.
void expectStillPictures(ThumbnailReader& reader, const QString& file, const QList<double>& times) {
  for (double t : times) {
    SCOPED_TRACE(t);
    const auto exact = reader.frame(t, 0.25, QSize());
    ASSERT_TRUE(exact.ok()) << exact.error().message.toStdString();
    const auto still = StillFrame::frame(file, t, QSize());
    ASSERT_TRUE(still.ok()) << still.error().message.toStdString();
    ASSERT_EQ(exact.value().size(), still.value().size());
    EXPECT_TRUE(exact.value() == still.value()) << "not the picture a fresh read gives";
  }
}

ThumbnailReader openExact(const QString& file) {
  ThumbnailReader::Options options;
  options.exact = true;
  auto reader = ThumbnailReader::open(file, options);
  EXPECT_TRUE(reader.ok());
  return reader.take();
}

// Slot times of 1/12 s land between the 30 fps pictures, half of them on the
// exact midpoint (a tie, which goes to the earlier picture).
TEST(ThumbnailReaderExact, GivesAFreshStillsPictureFromOneForwardPass) {
  const QString file = longGroupFile();
  ASSERT_FALSE(file.isEmpty());
  QList<double> slotTimes;
  for (int s = 0; s <= 40; ++s) slotTimes.append(s / 12.0);
  struct Case {
    const char* name;
    QList<double> times;
    int seeks;
  };
  const Case cases[] = {
      {"slot times forward inside one group", slotTimes, 1},
      {"a little out of order (frames composed on several threads)",
       {1.0, 0.95, 1.1, 1.05, 0.98, 1.2},
       1},
      {"a long step forward inside the group decodes on", {0.5, 9.0, 9.9}, 1},
      {"back in time seeks", {5.0, 2.0, 2.5}, 2},
      {"across the keyframe at 10 s seeks", {9.5, 10.5, 11.0}, 2},
      {"before the start, then the first pictures", {-1.0, 0.0, 1 / 60.0, 0.02}, 1},
      {"past the end gives the last picture, then back", {11.95, 20.0, 40.0, 0.2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThumbnailReader reader = openExact(file);
    expectStillPictures(reader, file, c.times);
    EXPECT_EQ(reader.seekCount(), c.seeks);
  }
}

// Containers and codecs whose seeking differs: a transport stream (no
// index), open groups of pictures (HEVC), VP9, AVI (no presentation times).
TEST(ThumbnailReaderExact, MatchesAFreshStillInEveryContainer) {
  const QList<double> times = {0.0, 0.5, 0.52, 1.58, 1.6, 1.7, 3.5, 1.2, 2.0, 3.56, 60.0};
  for (const char* name : {"frames.mp4", "frames.mkv", "frames.webm", "frames.avi", "frames.ts",
                           "frames-hevc.ts", "frames.m2ts"}) {
    SCOPED_TRACE(name);
    const QString file = MediaFixtures::path(QString::fromLatin1(name));
    ASSERT_FALSE(file.isEmpty());
    ThumbnailReader reader = openExact(file);
    expectStillPictures(reader, file, times);
  }
}

TEST(ThumbnailReaderExact, GivesTheDisplaySizeUprightAndImagesWhole) {
  struct Case {
    const char* fixture;
    double seconds;
    QSize size;
  };
  const Case cases[] = {
      {"turned90.mp4", 0.5, QSize(90, 160)},
      {"anamorphic.mp4", 0.5, QSize(320, 90)},
      {"still.png", 3.0, QSize(160, 90)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const QString file = MediaFixtures::path(QString::fromLatin1(c.fixture));
    ASSERT_FALSE(file.isEmpty());
    ThumbnailReader reader = openExact(file);
    expectStillPictures(reader, file, {c.seconds, 0.0, c.seconds});
    const auto image = reader.frame(c.seconds, 0, QSize());
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value().size(), c.size);
  }
}

}  // namespace
