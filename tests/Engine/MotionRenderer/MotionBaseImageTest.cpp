#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionBaseImage.h"
#include "Engine/WebMotion/WebMotionBaker.h"
#include "MotionRenderFixtures.h"
#include "Platform/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <mutex>

using namespace MotionRenderFixtures;

namespace {

// Stills come from a stub decoder: a picture of the asked size, filled
// with a colour; every asked time is noted.
class StubStills {
 public:
  explicit StubStills(QSize size = {64, 36}, QColor colour = Qt::green) {
    VideoFrameCache::clear();
    VideoFrameCache::setStillDecode([this, size, colour](const QString& path, double seconds,
                                                         CancelFlag) -> MediaResult<QImage> {
      {
        std::lock_guard g(lock_);
        asked_ << seconds;
        paths_ << path;
      }
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(colour);
      return image;
    });
  }
  ~StubStills() {
    TestSupport::waitUntil([] { return VideoFrameCache::pendingCount() == 0; });
    VideoFrameCache::setStillDecode({});
    VideoFrameCache::clear();
  }
  QList<double> asked() {
    std::lock_guard g(lock_);
    return asked_;
  }
  QStringList paths() {
    std::lock_guard g(lock_);
    return paths_;
  }

 private:
  std::mutex lock_;
  QList<double> asked_;
  QStringList paths_;
};

QString touchedFile(const QString& name) {
  const QString path = TestSupport::sandboxRoot() + "/" + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
  return path;
}

MotionLayer video(const QString& assetId = "clip") {
  MotionLayer l;
  l.kind = MotionLayer::Kind::video;
  l.assetId = assetId;
  return l;
}

MotionRenderer::AssetURLProvider only(const QString& id, const QString& path) {
  return [id, path](const QString& asked) -> std::optional<QUrl> {
    if (asked == id) return QUrl::fromLocalFile(path);
    return std::nullopt;
  };
}

TEST(MotionBaseImage, VideoSourceTime) {
  struct Case {
    const char* name;
    double start, speed;
    std::optional<double> loop;
    double time, source;
  } cases[] = {
      {"start 1, speed 2, loop 1.5 at 2: 5 wraps to 1 + 1", 1, 2, 1.5, 2, 2},
      {"start 2, loop 3 at 10", 2, 1, 3, 10, 3},
      {"a loop of 0.05 does not loop", 0, 1, 0.05, 10, 10},
      {"a loop of 0.06 does", 0, 1, 0.06, 0.1, 0.1 - 0.06},
      {"speed 0 plays at 0.01", 1, 0, std::nullopt, 10, 1.1},
      {"a negative speed too", 1, -3, std::nullopt, 10, 1.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer l = video();
    l.sourceStartSec = c.start;
    l.sourceSpeed = c.speed;
    l.sourceLoopSec = c.loop;
    EXPECT_NEAR(MotionRenderer::videoSourceTime(l, c.time), c.source, 1e-9);
  }
}

TEST(MotionBaseImage, ExactVideoFramesDecodeTheSlotAndScaleToSizeRel) {
  StubStills stills(QSize(3840, 2160));
  const QString file = touchedFile("video.mov");
  MotionLayer l = video();
  l.sizeRel = 0.5;
  struct Case {
    double time;
    double slotSeconds;
  } cases[] = {{0.041, 0}, {0.0417, 1 / 12.0}, {0.125, 2 / 12.0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    VideoFrameCache::clear();
    const MotionRenderer::ExactFramesScope exact(true);
    const std::optional<MotionRenderer::Picture> p =
        MotionRenderer::baseImage(l, QSize(1920, 1080), c.time, 4, only("clip", file));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->extent(), QRectF(0, 0, 960, 540));
    ASSERT_FALSE(stills.asked().isEmpty());
    EXPECT_NEAR(stills.asked().last(), c.slotSeconds, 1e-9);
  }
}

TEST(MotionBaseImage, PreviewFramesNeverWait) {
  StubStills stills;
  const QString file = touchedFile("preview.mov");
  MotionLayer l = video();
  EXPECT_FALSE(MotionRenderer::baseImage(l, QSize(200, 100), 1, 4, only("clip", file)))
      << "nothing cached yet: nothing drawn, the slot requested";
  EXPECT_TRUE(TestSupport::waitUntil(
      [&] { return VideoFrameCache::isCached(QUrl::fromLocalFile(file), 12); }));
  EXPECT_TRUE(MotionRenderer::baseImage(l, QSize(200, 100), 1, 4, only("clip", file)));
  EXPECT_TRUE(MotionRenderer::baseImage(l, QSize(200, 100), 1.2, 4, only("clip", file)))
      << "a neighbour slot answers meanwhile";
}

TEST(MotionBaseImage, WhatCannotBeDrawnDrawsNothingAndIsLoggedOnce) {
  StubStills stills;
  QStringList lines;
  std::mutex lock;
  Log::setSink([&](const QString& line) {
    std::lock_guard g(lock);
    lines << line;
  });
  const MotionRenderer::ExactFramesScope exact(true);
  MotionLayer noId = video();
  noId.assetId.reset();
  const QString missing = "4B1D0000-0000-4000-8000-00000000AB1E";
  EXPECT_FALSE(MotionRenderer::baseImage(noId, QSize(200, 100), 1, 4, only("x", "/nope")));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(
        MotionRenderer::baseImage(video(missing), QSize(200, 100), i, 4, only("x", "/nope")));
  MotionLayer group;
  group.kind = MotionLayer::Kind::group;
  EXPECT_FALSE(MotionRenderer::baseImage(group, QSize(200, 100), 1, 4, {}));
  Log::setSink(nullptr);
  EXPECT_EQ(lines.filter(missing).size(), 1) << "one line per id, not per frame";
  EXPECT_TRUE(stills.asked().isEmpty());

  // The rest of the frame is still drawn.
  PaintersScope painters;
  EXPECT_EQ(alphaAt(render(spec({video(missing), rect(0.5, 0.5, 0.1)}), QSize(200, 100)), 100, 50),
            255);
}

TEST(MotionBaseImage, WebLayersDrawTheirBakedMovieWithinItsDuration) {
  StubStills stills;
  const QSize canvas(200, 100);
  MotionLayer web;
  web.kind = MotionLayer::Kind::web;
  web.html = "<html><body>web layer test</body></html>";
  web.webDurationSec = 3;
  const MotionRenderer::ExactFramesScope exact(true);
  EXPECT_FALSE(MotionRenderer::baseImage(web, canvas, 1, 4, {})) << "no movie yet";

  const QString movie = WebMotionBaker::moviePath(WebMotionBaker::Job(web, canvas, 4));
  touchedFile("x");
  QFile(movie).open(QIODevice::WriteOnly);
  struct Case {
    double time;
    bool drawn;
  } cases[] = {{1, true}, {3.0000005, true}, {3.01, false}, {-0.01, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(MotionRenderer::baseImage(web, canvas, c.time, 4, {}).has_value(), c.drawn);
  }
  EXPECT_TRUE(stills.paths().contains(movie));
  QFile::remove(movie);

  // Another clip duration names another movie.
  MotionLayer open = web;
  open.webDurationSec.reset();
  EXPECT_NE(WebMotionBaker::Job(open, canvas, 4).key(), WebMotionBaker::Job(open, canvas, 6).key());
  const WebMotionBaker::Job small(open, QSize(10, 10), 4);
  EXPECT_EQ(small.width, 16);
  EXPECT_EQ(WebMotionBaker::Job(
                [] {
                  MotionLayer l;
                  l.webFps = 5;
                  return l;
                }(),
                canvas, 4)
                .fps,
            12);
  EXPECT_EQ(WebMotionBaker::Job(
                [] {
                  MotionLayer l;
                  l.webFps = 120;
                  return l;
                }(),
                canvas, 4)
                .fps,
            60);
}

// A mask layer lives in the clip's time: a web mask without its own
// duration, in a 6 s clip, still masks at 5 s (with a 4 s clip duration it
// would look for another movie, find none, and leave the copy unmasked).
TEST(MotionBaseImage, AMaskTimesWithTheClipsOwnDuration) {
  StubStills stills(QSize(20, 20), Qt::white);
  PaintersScope painters;
  const QSize canvas(200, 100);
  MotionLayer mask;
  mask.kind = MotionLayer::Kind::web;
  mask.html = "<p>mask</p>";
  mask.sizeRel = 0.1;  // 20 × 20 at the centre
  mask.isMaskSource = true;
  QFile(WebMotionBaker::moviePath(WebMotionBaker::Job(mask, canvas, 6))).open(QIODevice::WriteOnly);
  MotionLayer wide = rect(0.5, 0.5, 0.5, "#FF0000");
  wide.maskWith = 0;
  MotionSpec s = spec({mask, wide});
  s.durationSeconds = 6;
  const QImage frame = render(s, canvas, 5, true);
  EXPECT_EQ(frame.pixel(100, 50), qRgb(255, 0, 0));
  EXPECT_EQ(alphaAt(frame, 70, 50), 0) << "masked at 5 s of a 6 s clip";
}

}  // namespace
