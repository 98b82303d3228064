// Exact pictures for measuring: the picture on screen at each asked time and
// its own presentation time, from one open file read forward; upright and
// scaled to a longest side.

#include "Platform/Media/FrameGrabber.h"

#include "support/TestSupport.h"

#include <QColor>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

QString makeClip(const QString& name, const QStringList& args) {
  const QString file = TestSupport::sandboxRoot() + u'/' + name;
  QStringList all = args;
  all.append(file);
  return TestSupport::runFfmpeg(all) && QFileInfo(file).size() > 0 ? file : QString();
}

// 4 s at 25 fps, lossless, full range, a keyframe every 50 pictures: picture
// n is flat grey of level 2n.
QString greyCounter() {
  static const QString file =
      makeClip(QStringLiteral("grey-counter.mp4"),
               {"-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=4,format=gray,geq=lum='2*N'",
                "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "50", "-keyint_min",
                "50", "-sc_threshold", "0", "-pix_fmt", "yuvj420p"});
  return file;
}

int greyLevel(const QImage& image) {
  return image.pixelColor(image.width() / 2, image.height() / 2).red();
}

TEST(FrameGrabber, GivesThePictureShownAtEachTimeWithItsOwnTime) {
  const QString file = greyCounter();
  ASSERT_FALSE(file.isEmpty());
  struct Case {
    double asked;
    int frame;
    double shown;
  };
  // 0.02, 1.02 and 3.98 are the middles of frame intervals; 1.03 lies past
  // a middle (the nearer picture would be 26, the one on screen is 25); the
  // keyframe at 2 s lies between 1.03 and 3.98.
  const Case cases[] = {
      {0.02, 0, 0.0}, {1.0, 25, 1.0}, {1.02, 25, 1.0}, {1.03, 25, 1.0}, {3.98, 99, 3.96},
  };
  auto grabber = FrameGrabber::open(file, {.maxSide = 96});
  ASSERT_TRUE(grabber.ok()) << grabber.error().message.toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    auto grab = grabber.value().frame(c.asked);
    ASSERT_TRUE(grab.ok()) << grab.error().message.toStdString();
    EXPECT_NEAR(greyLevel(grab.value().image), 2 * c.frame, 1);
    EXPECT_NEAR(grab.value().seconds, c.shown, 1e-9);
  }
  // The first positioning and the one across the keyframe.
  EXPECT_EQ(grabber.value().seekCount(), 2);
}

// Every picture of the file, asked at the middle of its interval, comes once
// and in order: no picture lost or doubled by the rounding of the times
// (at 30000/1001 the middles fall between two ticks of the time base).
TEST(FrameGrabber, StepsThroughEveryPictureOnTheFrameGrid) {
  struct Case {
    const char* rate;
    double fps;
    QString file;
  };
  const Case cases[] = {
      {"25", 25.0, greyCounter()},
      {"30000/1001", 30000.0 / 1001.0,
       makeClip(QStringLiteral("grey-ntsc.mp4"),
                {"-f", "lavfi", "-i",
                 "color=c=black:s=64x48:r=30000/1001,trim=end_frame=100,format=gray,geq=lum='2*N'",
                 "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "50", "-pix_fmt",
                 "yuvj420p"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ASSERT_FALSE(c.file.isEmpty());
    auto grabber = FrameGrabber::open(c.file, {.maxSide = 16});
    ASSERT_TRUE(grabber.ok());
    for (int n = 0; n < 100; ++n) {
      auto grab = grabber.value().frame((n + 0.5) / c.fps);
      ASSERT_TRUE(grab.ok());
      EXPECT_NEAR(greyLevel(grab.value().image), 2 * n, 1) << "frame " << n;
      EXPECT_NEAR(grab.value().seconds, n / c.fps, 1e-4);
    }
    // One pass: the keyframe is reached by decoding on, never by a seek.
    EXPECT_EQ(grabber.value().seekCount(), 1);
  }
}

TEST(FrameGrabber, ScalesUprightPicturesToTheLongestSide) {
  // Stored 1920 × 1080, white on the left, with a quarter-turn display
  // matrix (a phone's portrait clip): shown 1080 × 1920, the white half at
  // the bottom, as the ffmpeg command shows it.
  const QString stored = makeClip(
      QStringLiteral("halves.mp4"),
      {"-f", "lavfi", "-i",
       "color=c=white:s=960x1080:r=25:d=0.2[a];color=c=black:s=960x1080:r=25:d=0.2[b];[a][b]hstack",
       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(stored.isEmpty());
  const QString turned = makeClip(QStringLiteral("portrait.mp4"),
                                  {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
  const QString uhd =
      makeClip(QStringLiteral("uhd.mp4"),
               {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25:duration=0.08", "-c:v",
                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(turned.isEmpty());
  ASSERT_FALSE(uhd.isEmpty());
  struct Case {
    const char* name;
    QString file;
    int maxSide;
    QSize size;
  };
  const Case cases[] = {
      {"portrait at its size", turned, 0, QSize(1080, 1920)},
      {"portrait at 192", turned, 192, QSize(108, 192)},
      {"4K at 96", uhd, 96, QSize(96, 54)},
      {"never enlarged", uhd, 5000, QSize(3840, 2160)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grabber = FrameGrabber::open(c.file, {.maxSide = c.maxSide});
    ASSERT_TRUE(grabber.ok());
    auto grab = grabber.value().frame(0.02);
    ASSERT_TRUE(grab.ok());
    const QImage& image = grab.value().image;
    EXPECT_EQ(image.size(), c.size);
    if (c.file == turned) {
      EXPECT_LT(greyLevel(image.copy(0, 0, image.width(), image.height() / 4)), 10);
      EXPECT_GT(greyLevel(image.copy(0, image.height() * 3 / 4, image.width(), image.height() / 4)),
                245);
    }
  }
}

// The quick conversion (for pictures only measured) picks the same pictures
// at the same size, reads the colour by the same rule, and stays within a
// few levels of the fine one on a busy picture.
TEST(FrameGrabber, QuickScalingKeepsThePicturesAndTheirColour) {
  const QString flat =
      makeClip(QStringLiteral("flat-709.mp4"),
               {"-f", "lavfi", "-i",
                "color=c=0xC03020:s=1920x1080:r=25:d=0.2,format=rgb24,"
                "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-colorspace", "bt709"});
  const QString busy =
      makeClip(QStringLiteral("busy-1080.mp4"),
               {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=0.2", "-c:v",
                "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(flat.isEmpty());
  ASSERT_FALSE(busy.isEmpty());
  const auto grabAll = [](const QString& file, bool quick) {
    std::vector<FrameGrabber::Grab> grabs;
    auto grabber = FrameGrabber::open(file, {.maxSide = 640, .quickScale = quick});
    EXPECT_TRUE(grabber.ok());
    if (!grabber) return grabs;
    for (double t : {0.02, 0.1, 0.18}) {
      auto grab = grabber.value().frame(t);
      EXPECT_TRUE(grab.ok());
      if (grab) grabs.push_back(grab.take());
    }
    return grabs;
  };

  const std::vector<FrameGrabber::Grab> quickFlat = grabAll(flat, true);
  ASSERT_EQ(quickFlat.size(), 3u);
  const QColor colour = quickFlat[1].image.pixelColor(320, 180);
  EXPECT_NEAR(colour.red(), 0xC0, 3);
  EXPECT_NEAR(colour.green(), 0x30, 3);
  EXPECT_NEAR(colour.blue(), 0x20, 3);

  const std::vector<FrameGrabber::Grab> fine = grabAll(busy, false);
  const std::vector<FrameGrabber::Grab> quick = grabAll(busy, true);
  ASSERT_EQ(fine.size(), 3u);
  ASSERT_EQ(quick.size(), 3u);
  for (size_t i = 0; i < fine.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(quick[i].seconds, fine[i].seconds);
    ASSERT_EQ(quick[i].image.size(), QSize(640, 360));
    ASSERT_EQ(quick[i].image.size(), fine[i].image.size());
    ASSERT_EQ(quick[i].image.format(), fine[i].image.format());
    double difference = 0;
    const QImage& a = quick[i].image;
    const QImage& b = fine[i].image;
    for (int y = 0; y < a.height(); ++y) {
      const uchar* p = a.constScanLine(y);
      const uchar* q = b.constScanLine(y);
      for (int x = 0; x < a.width() * 4; ++x) difference += std::abs(int(p[x]) - int(q[x]));
    }
    EXPECT_LT(difference / (a.width() * a.height() * 4.0), 4.0);
  }
}

// One reader asked at several sizes in turn (more sizes than its converter
// keeps scalers for) gives each time the picture, the pixels and the time a
// reader of that size alone gives.
TEST(FrameGrabber, OneReaderServesSeveralSizesAsReadersOfEachSizeDo) {
  const QString busy =
      makeClip(QStringLiteral("busy-640-2s.mp4"),
               {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-c:v", "libx264",
                "-preset", "ultrafast", "-g", "100", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(busy.isEmpty());
  const int sides[] = {48, 1280, 96, 160, 240, 320};
  std::vector<std::pair<double, int>> asked;  // time, longest side
  for (int i = 0; i < 40; ++i) asked.emplace_back(0.02 + 0.049 * i, sides[i % 6]);
  auto shared = FrameGrabber::open(busy);
  ASSERT_TRUE(shared.ok());
  std::map<int, FrameGrabber> alone;
  for (const int side : sides) {
    auto opened = FrameGrabber::open(busy, {.maxSide = side});
    ASSERT_TRUE(opened.ok());
    alone.emplace(side, opened.take());
  }
  for (const auto& [t, side] : asked) {
    SCOPED_TRACE(t);
    auto mine = shared.value().frame(t, side);
    auto theirs = alone.at(side).frame(t);
    ASSERT_TRUE(mine.ok());
    ASSERT_TRUE(theirs.ok());
    EXPECT_EQ(mine.value().seconds, theirs.value().seconds);
    EXPECT_EQ(mine.value().image.size(), theirs.value().image.size());
    EXPECT_TRUE(mine.value().image == theirs.value().image);
  }
  EXPECT_EQ(shared.value().seekCount(), 1) << "one pass forward";
}

TEST(FrameGrabber, RefusesFilesWithoutPictures) {
  const QString sound = makeClip(QStringLiteral("tone.wav"),
                                 {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"});
  ASSERT_FALSE(sound.isEmpty());
  auto grabber = FrameGrabber::open(sound);
  ASSERT_FALSE(grabber.ok());
  EXPECT_EQ(grabber.error().kind, MediaErrorKind::NoFrame);
  EXPECT_FALSE(FrameGrabber::open(QStringLiteral("/nowhere/clip.mp4")).ok());
}

}  // namespace
