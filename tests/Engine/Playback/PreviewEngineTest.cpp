#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Uptime.h"
#include "PlaybackTestPeer.h"
#include "PreviewFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

class PreviewEngineTestPeer {
 public:
  static std::shared_ptr<VideoStream> stream(PreviewEngine& e, const QUrl& url) {
    std::lock_guard g(e.lock_);
    for (auto it = e.streams_.cbegin(); it != e.streams_.cend(); ++it)
      if (it.key().url == url) return it.value();
    return nullptr;
  }
  // The layers' pictures of the last present (render thread; here the
  // caller of renderOnce()).
  static const std::vector<VideoFrame>& presented(const PreviewEngine& e) {
    return e.lastPresentedBuffers_;
  }
};

namespace {

TEST(PreviewEngine, TicksSnapTheClockToProgrammeFrames) {
  struct Case {
    const char* name;
    double t, rate, fps;
    long long index;
    double seconds;
    double wait;
  } cases[] = {
      {"paused at 2.0 s, 30 fps", 2.0, 0, 30, 60, 2.0, 0.033},
      {"playing at 1.99 s looks 1/120 s ahead", 1.99, 1, 30, 59, 59 / 30.0,
       2.0 - (1.99 + 1.0 / 120)},
      {"playing at 1.992 s: the wait is cut to 8 ms", 1.992, 1, 30, 60, 2.0, 0.008},
      {"a clock before 0 shows 0", -0.01, 0, 30, -1, 0, 0.033},
      {"24 fps: the time to the next frame boundary", 0.030, 1, 24, 0, 0,
       1.0 / 24 - (0.030 + 1.0 / 120)},
      {"rate 2 halves it", 0.030, 2, 24, 0, 0, (1.0 / 24 - (0.030 + 1.0 / 120)) / 2},
      {"reverse: until the probe falls below the frame, cut to 8 ms", 1.0, -1, 30, 29, 29 / 30.0,
       0.008},
      {"a wait under 0.5 ms becomes 0.5 ms", 1.0 / 24 - 1.0 / 120 - 0.0001, 1, 24, 0, 0, 0.0005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PreviewEngine::Tick k = PreviewEngine::frameAt(c.t, c.rate, c.fps);
    EXPECT_EQ(k.index, c.index);
    EXPECT_NEAR(k.seconds, c.seconds, 1e-9);
    EXPECT_NEAR(PreviewEngine::waitAfter(k, c.rate, c.fps), c.wait, 1e-6);
  }
}

// The newest presented frame once the engine stops presenting (a paused
// preview presents only when something changed).
QImage settled(const PreviewSurface& surface) {
  std::uint64_t seen = 0;
  QElapsedTimer still;
  still.start();
  PreviewFixtures::waitFor([&] {
    const std::uint64_t n = surface.presentedCount();
    if (n != seen || surface.currentFrame().isNull()) {
      seen = n;
      still.restart();
    }
    return still.elapsed() > 400;
  });
  return surface.currentFrame();
}

ProjectState longGopDocument() {
  ProjectState s;
  VideoClip c = PlaybackDocs::video(0, 12, 1, QUrl::fromLocalFile(PreviewFixtures::longGop()));
  s.clips = {c};
  s.frameRate = 25;
  return s;
}

TEST(PreviewEngine, PresentsTheSourcePicturesIntoAnOffscreenSurface) {
  ASSERT_FALSE(PreviewFixtures::longGop().isEmpty());
  PreviewEngine engine;
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(320, 180));
  engine.update(longGopDocument());
  engine.setSurface(surface);

  // A busy machine can take longer than the settling pause to decode the
  // next picture, so a move first waits for the picture it leaves to go.
  auto showAt = [&](double t, const QImage& leaving = QImage()) {
    engine.clock().pin(t);
    engine.markDirty();
    if (!leaving.isNull())
      PreviewFixtures::waitFor([&] { return surface->currentFrame() != leaving; }, 60.0);
    return settled(*surface);
  };
  const QImage one = showAt(1.0);
  ASSERT_FALSE(one.isNull());
  EXPECT_EQ(one.size(), QSize(320, 180));
  const QImage two = showAt(2.0, one);
  const QImage oneAgain = showAt(1.0, two);
  EXPECT_NE(one, two) << "different source pictures give different frames";
  EXPECT_EQ(one, oneAgain) << "the same source picture gives the same frame";

  const std::uint64_t presented = surface->presentedCount();
  QThread::msleep(200);
  EXPECT_EQ(surface->presentedCount(), presented) << "a paused, unchanged preview stays idle";
}

TEST(PreviewEngine, FitsTheProgrammeIntoTheDrawableOverBlack) {
  ASSERT_FALSE(PreviewFixtures::longGop().isEmpty());
  PreviewEngine engine;
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(400, 400));
  engine.update(longGopDocument());
  engine.clock().pin(3.0);
  engine.setSurface(surface);
  // The first frames may stand in black while the stream decodes (longer on
  // a loaded machine): wait for the source picture itself, then read it.
  auto showsPicture = [](const QImage& frame) {
    if (frame.size() != QSize(400, 400)) return false;
    for (int x = 0; x < 400; x += 7)
      if (frame.pixel(x, 200) != qRgb(0, 0, 0)) return true;
    return false;
  };
  ASSERT_TRUE(PreviewFixtures::waitFor([&] { return showsPicture(surface->currentFrame()); }));
  const QImage frame = surface->currentFrame();
  // 1920 × 1080 scaled by 400 / 1920 is 400 × 225, centred: bars of 87 or
  // 88 rows above and below.
  EXPECT_EQ(frame.pixel(200, 40), qRgb(0, 0, 0));
  EXPECT_EQ(frame.pixel(200, 360), qRgb(0, 0, 0));
}

// A small drawable decodes a source's half-size proxy; a large one the
// full proxy (here the source itself).
TEST(PreviewEngine, SmallDrawablesDecodeTheHalfProxy) {
  ASSERT_FALSE(PreviewFixtures::longGop().isEmpty());
  const QString red = TestSupport::sandboxRoot() + "/red-half.mov";
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=80x60:rate=25", "-t",
                                      "12", "-pix_fmt", "yuv420p", red}));
  RenderServices services;
  services.proxies = [&](const QUrl& u) {
    PreviewTimeline::Proxies p;
    if (u == QUrl::fromLocalFile(PreviewFixtures::longGop())) p.half = QUrl::fromLocalFile(red);
    return p;
  };
  PreviewEngine engine;
  engine.setServices(services);
  engine.update(longGopDocument());
  engine.clock().pin(1.0);
  struct Case {
    const char* name;
    QSize drawable;
    bool red;
  } cases[] = {{"960 wide", {960, 540}, true}, {"962 wide", {962, 541}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(c.drawable);
    engine.setSurface(surface);
    const QImage frame = settled(*surface);
    ASSERT_FALSE(frame.isNull());
    const QRgb middle = frame.pixel(frame.width() / 2, frame.height() / 2);
    EXPECT_EQ(qRed(middle) > 200 && qGreen(middle) < 60 && qBlue(middle) < 60, c.red);
  }
}

// A clip the window has left parks its stream at the next tick (its
// picture kept, its decoder closed), not 1.5 s later: a scrub leaves a clip
// every few ticks, and every open decoder holds its pictures and threads.
TEST(PreviewEngine, AStreamWhoseClipTheWindowLeftParksAtOnce) {
  const QUrl first = QUrl::fromLocalFile(PreviewFixtures::shortGop());
  const QUrl second = QUrl::fromLocalFile(PreviewFixtures::longGop());
  ASSERT_FALSE(first.isEmpty() || second.isEmpty());
  // Stopped at the real uptime, which the engine's idle-stream count reads.
  auto clock = std::make_shared<std::atomic<double>>(Uptime::now());
  VideoStream::setUptimeSource([clock] { return clock->load(); });
  PreviewEngine engine(PreviewEngine::Options{false});
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(160, 120));
  engine.setSurface(surface);
  ProjectState s;
  s.clips = {PlaybackDocs::video(0, 4, 1, first), PlaybackDocs::video(4, 8, 1, second)};
  s.frameRate = 25;
  engine.update(s);
  auto showExactly = [&](double t) {
    engine.clock().pin(t);
    engine.markDirty();
    return PreviewFixtures::waitFor([&] { return engine.renderOnce().exact; });
  };
  ASSERT_TRUE(showExactly(1.0));
  const auto left = PreviewEngineTestPeer::stream(engine, first);
  ASSERT_TRUE(left);
  ASSERT_TRUE(showExactly(7.0));  // the window is 6.5 … 8.5 s
  EXPECT_TRUE(PreviewFixtures::waitFor([&] {
    engine.renderOnce();
    return left->parked();
  })) << "the uptime stands still: only leaving the window parks it";
  EXPECT_FALSE(PreviewEngineTestPeer::stream(engine, second)->parked());
  EXPECT_EQ(engine.openStreams(), 2) << "kept, parked, for a quick return";
  EXPECT_TRUE(showExactly(1.0)) << "and it shows its clip again";
  VideoStream::setUptimeSource(nullptr);
}

TEST(PreviewEngine, StreamsFollowTheLookAheadWindow) {
  ASSERT_FALSE(PreviewFixtures::longGop().isEmpty());
  PreviewEngine engine(PreviewEngine::Options{false});
  ProjectState s = longGopDocument();
  s.clips[0].timelineStart = 20;
  engine.update(s);
  struct Case {
    const char* name;
    double at;
    int streams;
  } cases[] = {
      {"1.6 s before the clip: not needed yet", 18.4, 0},
      {"1.4 s before: opened and prefetched", 18.6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.clock().pin(c.at);
    engine.renderOnce();
    EXPECT_EQ(engine.openStreams(), c.streams);
  }
  engine.invalidateMedia();
  EXPECT_EQ(engine.openStreams(), 0);
  engine.renderOnce();
  EXPECT_EQ(engine.openStreams(), 1) << "the next tick opens a fresh stream";
}

TEST(PreviewEngine, OnlyTheThreeMostRecentIdleStreamsStayOpen) {
  PreviewEngine engine(PreviewEngine::Options{false});
  ProjectState s;
  for (int i = 0; i < 7; ++i) s.clips.append(PlaybackDocs::video(3.0 * i, 1));
  engine.update(s);
  for (int i = 0; i < 7; ++i) {
    engine.clock().pin(3.0 * i + 0.5);
    engine.renderOnce();
  }
  engine.clock().pin(40);
  engine.renderOnce();
  EXPECT_EQ(engine.openStreams(), 3);
}

TEST(PreviewEngine, TheControllerFeedsEveryRevisionAndOwnsNoClockOfItsOwn) {
  ProjectStore store;
  PlaybackController player;
  EXPECT_EQ(&player.previewClock(), &player.engine().clock());
  store.load(longGopDocument());
  player.attach(store);
  EXPECT_EQ(player.engine().timeline().layers.size(), 1);
  store.mutate([](ProjectState& s) { s.clips.append(PlaybackDocs::video(12, 2)); });
  EXPECT_EQ(player.engine().timeline().layers.size(), 2);
  player.seek(4);
  EXPECT_EQ(player.engine().clock().now().time, 4);
}

// A paused preview asks its visible layer's stream at every tick, and a
// layer hidden below a full-frame one is not asked at all: after the pause
// has lasted kParkedRestSeconds both streams are parked, and the picture
// shown stays as it was.
TEST(PreviewEngine, APausedPreviewParksItsStreamsAndTheHiddenOnes) {
  const QUrl belowUrl = QUrl::fromLocalFile(PreviewFixtures::shortGop());
  const QUrl aboveUrl = QUrl::fromLocalFile(PreviewFixtures::longGop());
  ASSERT_FALSE(belowUrl.isEmpty() || aboveUrl.isEmpty());
  auto clock = std::make_shared<std::atomic<double>>(1000.0);
  VideoStream::setUptimeSource([clock] { return clock->load(); });
  PreviewEngine engine(PreviewEngine::Options{false});
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(160, 120));
  engine.setSurface(surface);
  ProjectState s;
  s.clips = {PlaybackDocs::video(0, 8, 1, belowUrl), RecordBuilders::videoClip(0, 8, 1, aboveUrl)};
  s.frameRate = 25;
  engine.update(s);
  engine.clock().pin(4.0);
  std::shared_ptr<VideoStream> below, above;
  ASSERT_TRUE(PreviewFixtures::waitFor([&] {
    engine.markDirty();
    const PreviewEngine::StepReport r = engine.renderOnce();
    below = PreviewEngineTestPeer::stream(engine, belowUrl);
    above = PreviewEngineTestPeer::stream(engine, aboveUrl);
    return r.exact && below && above && above->displaySize().width() > 0;
  }));
  const QImage shown = surface->currentFrame();
  ASSERT_FALSE(shown.isNull());
  EXPECT_FALSE(below->parked());
  EXPECT_FALSE(above->parked());

  *clock = clock->load() + VideoStream::kParkedRestSeconds;
  EXPECT_TRUE(PreviewFixtures::waitFor([&] {
    engine.renderOnce();
    return below->parked() && above->parked();
  })) << "below "
      << below->parked() << ", above " << above->parked();
  engine.markDirty();
  EXPECT_TRUE(engine.renderOnce().exact);
  EXPECT_EQ(surface->currentFrame(), shown);
  VideoStream::setUptimeSource(nullptr);
}

// A paused preview on a still that follows a movie, the playhead two
// seconds into the still, shows the still at every tick after the stream
// pool has idled (its last thread ending rests every stream), whether the
// pause has parked the still's stream by then or not: the canvas never
// blinks black, as the export's frame there never is.
TEST(PreviewEngine, APausedStillStaysShownWhenTheStreamPoolIdles) {
  const QUrl movie = QUrl::fromLocalFile(PreviewFixtures::longGop());
  ASSERT_FALSE(movie.isEmpty());
  const QString still = TestSupport::sandboxRoot() + "/orange-still.png";
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-y", "-f", "lavfi", "-i", "color=c=orange:size=160x120", "-frames:v", "1", still}));
  auto clock = std::make_shared<std::atomic<double>>(1000.0);
  VideoStream::setUptimeSource([clock] { return clock->load(); });
  // Counts the releases made after the pool's last thread has rested the
  // streams (a parked stream's decoder close releases from a pool job).
  auto idled = std::make_shared<std::atomic<int>>(0);
  VideoStream::setIdleRelease([idled] {
    if (VideoStream::poolThreadsAlive() == 0) ++*idled;
  });
  ProjectState s;
  s.clips = {PlaybackDocs::video(0, 4, 1, movie),
             PlaybackDocs::video(4, 6, 1, QUrl::fromLocalFile(still))};
  s.frameRate = 25;
  auto orange = [](const QImage& frame) {
    if (frame.isNull()) return false;
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 60;
  };

  for (const bool parked : {true, false}) {
    SCOPED_TRACE(parked ? "parked first" : "not parked");
    PreviewEngine engine(PreviewEngine::Options{false});
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(QSize(160, 120));
    engine.setSurface(surface);
    engine.update(s);
    auto showsTheStill = [&] {
      engine.markDirty();
      const PreviewEngine::StepReport r = engine.renderOnce();
      return r.presented && r.exact && orange(surface->currentFrame());
    };
    const int before = idled->load();
    engine.clock().pin(3.0);  // in the movie first, then into the still
    ASSERT_TRUE(PreviewFixtures::waitFor([&] { return engine.renderOnce().exact; }));
    engine.clock().pin(6.0);
    ASSERT_TRUE(PreviewFixtures::waitFor(showsTheStill));
    const std::shared_ptr<VideoStream> stream =
        PreviewEngineTestPeer::stream(engine, QUrl::fromLocalFile(still));
    ASSERT_TRUE(stream);
    if (parked) {
      *clock = clock->load() + VideoStream::kParkedRestSeconds;
      ASSERT_TRUE(PreviewFixtures::waitFor([&] {
        engine.renderOnce();
        return stream->parked();
      }));
    }
    // The pool's threads end kPoolExpiryMs after their last job; the last
    // one to end rests the streams and releases the heap.
    ASSERT_TRUE(PreviewFixtures::waitFor([&] { return idled->load() > before; }, 120.0));
    for (int tick = 0; tick < 5; ++tick) {
      SCOPED_TRACE(tick);
      EXPECT_TRUE(showsTheStill());
    }
    EXPECT_EQ(stream->parked(), parked);
  }
  VideoStream::setIdleRelease(nullptr);
  VideoStream::setUptimeSource(nullptr);
}

// The picture's luma plane, tightly packed.
QByteArray luma(const VideoFrame& f) {
  const AVFrame* a = f.frame.get();
  if (!a) return {};
  QByteArray out;
  for (int y = 0; y < a->height; ++y)
    out.append(reinterpret_cast<const char*>(a->data[0] + y * a->linesize[0]), a->width);
  return out;
}

// Steps of one programme frame on a 30 fps timeline, forward and back, each
// taken once the pause has parked the layer's stream (which then holds the
// picture at its target and the one after it): every picture presented as
// exact is the source picture of the playhead's time, the last one starting
// at or before it (within the 2 ms match), whatever the source's rate. At
// 60 fps a step forward lands where the kept next picture ends.
TEST(PreviewEngine, StepsAfterAParkShowThePictureOfTheirTimeAtEverySourceRate) {
  struct Case {
    const char* name;
    int num, den;
  } cases[] = {
      {"23.976 fps", 24000, 1001}, {"25 fps", 25, 1}, {"29.97 fps", 30000, 1001}, {"50 fps", 50, 1},
      {"59.94 fps", 60000, 1001},  {"60 fps", 60, 1}, {"120 fps", 120, 1},
  };
  auto clock = std::make_shared<std::atomic<double>>(1000.0);
  VideoStream::setUptimeSource([clock] { return clock->load(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = PreviewFixtures::atRate(c.num, c.den);
    ASSERT_FALSE(file.isEmpty());
    const QUrl url = QUrl::fromLocalFile(file);
    const QList<QByteArray> reference =
        PreviewFixtures::referenceLuma(file, PreviewFixtures::kAtRateSize);
    ASSERT_GE(reference.size(), 3 * c.num / c.den - 1);
    PreviewEngine engine(PreviewEngine::Options{false});
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(QSize(64, 36));
    engine.setSurface(surface);
    ProjectState s;
    s.clips = {PlaybackDocs::video(0, 3, 1, url)};
    s.frameRate = 30;
    engine.update(s);
    // The source picture of programme frame k, and its time.
    auto pictureOf = [&](long long k) {
      return int(std::floor((k / 30.0 + 0.002) * c.num / c.den + 1e-9));
    };
    // Moves the paused playhead to frame k and ticks until the engine
    // presents it as exact; every exact present on the way is checked.
    auto showFrame = [&](long long k) {
      SCOPED_TRACE(testing::Message() << "frame " << k);
      const int n = pictureOf(k);
      const double pts = double(n) * c.den / c.num;
      engine.clock().pin(k / 30.0);
      engine.markDirty();
      int wrong = 0;
      const bool shown = PreviewFixtures::waitFor([&] {
        const PreviewEngine::StepReport r = engine.renderOnce();
        if (!r.presented || !r.exact || r.index != k) return false;
        const std::vector<VideoFrame>& pictures = PreviewEngineTestPeer::presented(engine);
        const bool right = pictures.size() == 1 && pictures[0].sourceSeconds &&
                           std::abs(*pictures[0].sourceSeconds - pts) < 0.001 &&
                           luma(pictures[0]) == reference.value(n);
        if (!right) {
          ++wrong;
          ADD_FAILURE() << "presented as exact: the picture of "
                        << (pictures.size() == 1 && pictures[0].sourceSeconds
                                ? *pictures[0].sourceSeconds
                                : -1.0)
                        << " s, not picture " << n << " at " << pts << " s";
        }
        return right || wrong > 0;
      });
      EXPECT_TRUE(shown && wrong == 0) << "picture " << n << " never shown";
    };
    // Holds the pause until the layer's stream has parked.
    auto park = [&] {
      *clock = clock->load() + 2.0;
      EXPECT_TRUE(PreviewFixtures::waitFor([&] {
        engine.renderOnce();
        const auto stream = PreviewEngineTestPeer::stream(engine, url);
        return stream && stream->parked();
      }));
    };
    for (const long long typed : {30LL, 47LL, 71LL}) {
      showFrame(typed);
      park();
      showFrame(typed + 1);  // →
      park();
      showFrame(typed);  // ←
      park();
      showFrame(typed - 1);  // ← again
    }
  }
  VideoStream::setUptimeSource(nullptr);
}

}  // namespace
