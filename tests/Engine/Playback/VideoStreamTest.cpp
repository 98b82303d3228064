#include "Engine/Playback/VideoStream.h"
#include "PreviewFixtures.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

class VideoStreamTestPeer {
 public:
  // A stream with loaded facts and no file behind it, for the cache rules.
  static std::shared_ptr<VideoStream> loaded(double frameDuration) {
    auto s = VideoStream::create(QUrl::fromLocalFile(QStringLiteral("/nonexistent/peer.mp4")));
    std::lock_guard g(s->lock_);
    s->loadState_ = VideoStream::LoadState::ready;
    s->frameDuration_ = frameDuration;
    return s;
  }
  static void insert(VideoStream& s, double pts, double duration, qint64 bytes) {
    std::lock_guard g(s.lock_);
    QImage tag(1, 1, QImage::Format_ARGB32_Premultiplied);
    s.insertLocked({pts, duration, VideoFrame::fromImage(tag, pts), bytes});
  }
  static void position(VideoStream& s, double target, double head, bool atEnd = false) {
    std::lock_guard g(s.lock_);
    s.target_ = target;
    s.head_ = head;
    s.atEnd_ = atEnd;
  }
  static void trim(VideoStream& s) {
    std::lock_guard g(s.lock_);
    s.trimToBudgetLocked();
  }
  static QList<double> cached(VideoStream& s) {
    std::lock_guard g(s.lock_);
    QList<double> out;
    for (const auto& f : s.frames_) out.append(f.pts);
    return out;
  }
  static qint64 cachedBytes(VideoStream& s) {
    std::lock_guard g(s.lock_);
    return s.cachedBytes_;
  }
  // Whether the stream rests: no worker and no decoder open.
  static bool resting(VideoStream& s) {
    std::lock_guard g(s.lock_);
    return !s.working_ && !s.decoder_;
  }
  // Whether a worker is running for the stream.
  static bool working(VideoStream& s) {
    std::lock_guard g(s.lock_);
    return s.working_;
  }
  static bool exact(VideoStream& s, double t) {
    std::lock_guard g(s.lock_);
    return s.targetExactLocked(t);
  }
};

namespace {

using Peer = VideoStreamTestPeer;

// The picture's luma plane, tightly packed.
QByteArray luma(const VideoFrame& f) {
  const AVFrame* a = f.frame.get();
  if (!a) return {};
  QByteArray out;
  for (int y = 0; y < a->height; ++y)
    out.append(reinterpret_cast<const char*>(a->data[0] + y * a->linesize[0]), a->width);
  return out;
}

// Asks for `t` at `rate` until the stream answers with the picture of
// exactly that time (its source time within a millisecond).
VideoFrame exactAt(VideoStream& s, double t, double rate) {
  VideoFrame got;
  PreviewFixtures::waitFor([&] {
    got = s.frame(t, rate);
    return !got.isNull() && got.sourceSeconds && std::abs(*got.sourceSeconds - t) < 0.001;
  });
  return got;
}

TEST(VideoStream, StepsBackFromTenSecondsInALongGroupGiveThirtyExactPictures) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty()) << "ffmpeg could not make the long-GOP file";
  const QList<QByteArray> reference =
      PreviewFixtures::referenceLuma(file, PreviewFixtures::kLongGopSize);
  ASSERT_GE(reference.size(), 300);

  auto stream = VideoStream::create(QUrl::fromLocalFile(file));
  const double fd = 1.0 / PreviewFixtures::kLongGopRate;
  ASSERT_FALSE(exactAt(*stream, 10.0, 0).isNull());
  QSet<QByteArray> distinct;
  for (int k = 1; k <= 30; ++k) {
    const int index = 250 - k;
    const double t = index * fd;
    SCOPED_TRACE(index);
    const VideoFrame f = exactAt(*stream, t, 0);
    ASSERT_FALSE(f.isNull());
    ASSERT_TRUE(f.sourceSeconds);
    EXPECT_NEAR(*f.sourceSeconds, t, 0.001);
    const QByteArray y = luma(f);
    EXPECT_EQ(y, reference[index]) << "not the picture ffmpeg decodes at " << index;
    distinct.insert(y);
  }
  EXPECT_EQ(distinct.size(), 30);
}

// A forward run keeps of its own pictures the back window before its
// target (13 frame durations) up to its head and the nearest one below it:
// a jump to 9 s into a group of pictures that starts at 0 s holds some
// twenty pictures, not the 225 decoded on the way, as a scrub jumping on at
// every tick does. A time inside the window is answered from the cache; one
// moved back before it is sought anew (the uptime stands still here, so the
// stall watch never steps in).
TEST(VideoStream, AForwardRunKeepsItsBackWindowAndSeeksAgainBehindIt) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  const QList<QByteArray> reference =
      PreviewFixtures::referenceLuma(file, PreviewFixtures::kLongGopSize);
  ASSERT_GE(reference.size(), 300);
  auto clock = std::make_shared<std::atomic<double>>(1000.0);
  VideoStream::setUptimeSource([clock] { return clock->load(); });
  const double fd = 1.0 / PreviewFixtures::kLongGopRate;
  auto stream = VideoStream::create(QUrl::fromLocalFile(file));
  EXPECT_EQ(luma(exactAt(*stream, 9.0, 0)), reference[225]);
  ASSERT_TRUE(PreviewFixtures::waitFor([&] { return !Peer::working(*stream); }));
  const QList<double> kept = Peer::cached(*stream);
  // The stand-in below, the window's 13 and the target's, up to 6 ahead.
  EXPECT_LE(kept.size(), 1 + 14 + 6);
  ASSERT_GE(kept.size(), 2);
  EXPECT_GE(kept[1], 9.0 - 13 * fd - 0.002);
  EXPECT_TRUE(Peer::exact(*stream, 9.0 - 12 * fd)) << "a step back is held";
  EXPECT_EQ(luma(exactAt(*stream, 5.0, 0)), reference[125]) << "behind the window: sought";
  VideoStream::setUptimeSource(nullptr);
}

// A keyframe every second: reverse play is served by backward windows
// before the cached run as well as by seeks.
TEST(VideoStream, ReversePlayShowsEveryPictureBackwards) {
  const QString file = PreviewFixtures::shortGop();
  ASSERT_FALSE(file.isEmpty());
  const QList<QByteArray> reference =
      PreviewFixtures::referenceLuma(file, PreviewFixtures::kLongGopSize);
  ASSERT_GE(reference.size(), 150);
  auto stream = VideoStream::create(QUrl::fromLocalFile(file));
  const double fd = 1.0 / PreviewFixtures::kLongGopRate;
  ASSERT_FALSE(exactAt(*stream, 5.0, 0).isNull());
  for (int index = 124; index >= 40; --index) {
    SCOPED_TRACE(index);
    const VideoFrame f = exactAt(*stream, index * fd, -1);
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(luma(f), reference[index]);
  }
}

TEST(VideoStream, TargetsPastTheEndShowTheLastPicture) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  const QList<QByteArray> reference =
      PreviewFixtures::referenceLuma(file, PreviewFixtures::kLongGopSize);
  auto stream = VideoStream::create(QUrl::fromLocalFile(file));
  VideoFrame last;
  ASSERT_TRUE(PreviewFixtures::waitFor([&] {
    last = stream->frame(30.0, 0);
    return !last.isNull() && luma(last) == reference.back();
  }));
}

TEST(VideoStream, AFileThatCannotBeReadGivesNoPicture) {
  auto stream = VideoStream::create(QUrl::fromLocalFile(QStringLiteral("/nonexistent/x.mp4")));
  EXPECT_TRUE(stream->frame(1.0, 0).isNull());
  ASSERT_TRUE(PreviewFixtures::waitFor(
      [&] { return stream->loadState() == VideoStream::LoadState::failed; }));
  EXPECT_TRUE(stream->frame(1.0, 0).isNull());
}

TEST(VideoStream, InvalidateForgetsEveryPicture) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  auto stream = VideoStream::create(QUrl::fromLocalFile(file));
  ASSERT_FALSE(exactAt(*stream, 2.0, 0).isNull());
  stream->invalidate();
  EXPECT_TRUE(Peer::cached(*stream).isEmpty());
  EXPECT_EQ(Peer::cachedBytes(*stream), 0);
  EXPECT_FALSE(exactAt(*stream, 2.0, 0).isNull()) << "decodes again after invalidation";
}

// The cache rules, on pictures put in directly (25 fps, tol 2 ms).
TEST(VideoStream, ExactnessFollowsThePictureDurations) {
  auto s = Peer::loaded(0.04);
  Peer::insert(*s, 1.00, 0.04, 10);
  Peer::insert(*s, 1.04, 0.04, 10);
  Peer::insert(*s, 1.2, 0.04, 10);
  Peer::insert(*s, 1.0005, 0.04, 10);  // the same picture decoded twice
  EXPECT_EQ(Peer::cached(*s), (QList<double>{1.00, 1.04, 1.2}));
  EXPECT_EQ(Peer::cachedBytes(*s), 30) << "a duplicate is counted once";
  struct Case {
    const char* name;
    double t;
    bool exact;
  } cases[] = {
      {"within tol before a picture", 0.9985, true},
      {"inside a picture's span", 1.03, true},
      {"just before the span ends plus tol", 1.0415, true},
      {"where the picture ends and no next one is cached", 1.08, false},
      {"within tol before the span ends", 1.0785, false},
      {"in a gap between pictures", 1.1, false},
      {"after the last picture, not at the end", 1.3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Peer::exact(*s, c.t), c.exact);
  }
  Peer::position(*s, 1.3, 1.2, /*atEnd=*/true);
  EXPECT_TRUE(Peer::exact(*s, 5.0)) << "the last picture answers every later time at the end";
}

// A stream never holds more than its budget, however far the run decoded
// ahead of the target; the target's own picture stays longest.
TEST(VideoStream, TheBudgetHoldsWhateverIsCached) {
  struct Case {
    const char* name;
    double target;
    double head;
    int budgetFrames;
    QList<double> kept;
  } cases[] = {
      {"farthest from the target go first", 0.4, 0.4, 3, {0.28, 0.32, 0.36}},
      {"lookahead is spared while others remain", 0.2, 0.36, 4, {0.2, 0.24, 0.28, 0.32}},
      {"only lookahead left: it goes too", 0.0, 0.36, 2, {0.0, 0.04}},
      {"one picture always stays", 0.2, 0.2, 0, {0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Peer::loaded(0.04);
    VideoStream::setBudgetOverride(1000LL * 100);  // no trims while filling
    Peer::position(*s, c.target, c.head);
    for (int i = 0; i < 10; ++i) Peer::insert(*s, i * 0.04, 0.04, 100);
    VideoStream::setBudgetOverride(qint64(c.budgetFrames) * 100);
    Peer::trim(*s);
    QList<double> kept = Peer::cached(*s);
    for (double& v : kept) v = std::round(v * 100) / 100;
    EXPECT_EQ(kept, c.kept);
    EXPECT_LE(Peer::cachedBytes(*s), std::max<qint64>(c.budgetFrames, 1) * 100);
  }
  VideoStream::setBudgetOverride(std::nullopt);
}

// When the stream pool's last thread has ended, every stream rests (its
// decoder closed, its pictures cut to the parked back window and what it
// ran ahead) and the heap's free pages are released; a rested stream still
// answers its target at once and decodes anew when asked elsewhere.
TEST(VideoStream, WhenThePoolIdlesStreamsRestAndTheHeapIsReleased) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  const QList<QByteArray> reference =
      PreviewFixtures::referenceLuma(file, PreviewFixtures::kLongGopSize);
  auto releases = std::make_shared<std::atomic<int>>(0);
  VideoStream::setIdleRelease([releases] { ++*releases; });
  auto stream = VideoStream::create(QUrl::fromLocalFile(file));
  const double fd = 1.0 / PreviewFixtures::kLongGopRate;
  const VideoFrame at9 = exactAt(*stream, 9.0, 0);
  ASSERT_FALSE(at9.isNull());
  const int before = releases->load();
  // The pool's threads end kPoolExpiryMs after their last job.
  ASSERT_TRUE(PreviewFixtures::waitFor(
      [&] {
        return releases->load() > before && Peer::resting(*stream) &&
               VideoStream::poolThreadsAlive() == 0;
      },
      120.0));
  const QList<double> kept = Peer::cached(*stream);
  ASSERT_FALSE(kept.isEmpty());
  EXPECT_GE(kept.front(), 9.0 - 13 * fd - 0.002);
  EXPECT_LT(kept.size(), 24);
  EXPECT_TRUE(Peer::exact(*stream, 9.0)) << "the target's picture stays";
  const VideoFrame again = stream->frame(9.0, 0);
  ASSERT_TRUE(again.sourceSeconds);
  EXPECT_NEAR(*again.sourceSeconds, 9.0, 0.001);
  EXPECT_EQ(luma(exactAt(*stream, 11.0, 0)), reference[275]) << "the decoder opens again";
  VideoStream::setIdleRelease(nullptr);
}

// A paused target held for kParkedRestSeconds (asked for at every tick, as
// the paused preview does, or prefetched), or a stream nobody asked for that
// long, parks: it keeps the picture at its target and the next, closes its
// decoder and hands the heap's free pages back; asking again for the same
// time decodes nothing however long the pause lasts; a step forward is
// served at once, and any other time decodes anew. Half the pause parks
// nothing.
TEST(VideoStream, APausedTargetHeldParksTheStreamOnItsPicture) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  const QList<QByteArray> reference =
      PreviewFixtures::referenceLuma(file, PreviewFixtures::kLongGopSize);
  ASSERT_GE(reference.size(), 300);
  const double fd = 1.0 / PreviewFixtures::kLongGopRate;
  enum class Ask { frame, prefetch, none };
  for (const Ask mode : {Ask::frame, Ask::prefetch, Ask::none}) {
    SCOPED_TRACE(mode == Ask::frame      ? "asked for"
                 : mode == Ask::prefetch ? "prefetched"
                                         : "unused");
    auto clock = std::make_shared<std::atomic<double>>(1000.0);
    VideoStream::setUptimeSource([clock] { return clock->load(); });
    auto releases = std::make_shared<std::atomic<int>>(0);
    VideoStream::setIdleRelease([releases] { ++*releases; });
    auto stream = VideoStream::create(QUrl::fromLocalFile(file));
    const double t = 9.0;  // picture 225
    if (mode == Ask::prefetch)
      ASSERT_TRUE(PreviewFixtures::waitFor([&] {
        stream->prefetch(t);
        return Peer::exact(*stream, t);
      }));
    else
      ASSERT_FALSE(exactAt(*stream, t, 0).isNull());
    ASSERT_TRUE(PreviewFixtures::waitFor([&] { return !Peer::working(*stream); }));
    const auto ask = [&] {
      switch (mode) {
        case Ask::frame:
          return stream->frame(t, 0);
        case Ask::prefetch:
          stream->prefetch(t);
          break;
        case Ask::none:
          stream->parkIfUnused();
          break;
      }
      return VideoFrame{};
    };

    *clock = clock->load() + VideoStream::kParkedRestSeconds / 2;
    ask();
    ASSERT_TRUE(PreviewFixtures::waitFor([&] { return !Peer::working(*stream); }));
    ASSERT_GE(Peer::cached(*stream).size(), 3) << "the run decoded ahead of the target";
    EXPECT_FALSE(Peer::resting(*stream)) << "half the pause keeps the decoder open";

    const int before = releases->load();
    *clock = clock->load() + VideoStream::kParkedRestSeconds;
    const VideoFrame parked = ask();
    if (mode == Ask::frame) {
      ASSERT_TRUE(parked.sourceSeconds);
      EXPECT_NEAR(*parked.sourceSeconds, t, 0.001);
      EXPECT_EQ(luma(parked), reference[225]);
    }
    const QList<double> kept = Peer::cached(*stream);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_NEAR(kept[0], t, 0.001);
    EXPECT_NEAR(kept[1], t + fd, 0.001);
    EXPECT_TRUE(Peer::resting(*stream));
    EXPECT_TRUE(PreviewFixtures::waitFor([&] { return releases->load() > before; }))
        << "the heap's free pages go back once the decoder has closed";

    // The paused preview keeps asking: nothing is decoded again.
    for (int tick = 0; tick < 20; ++tick) {
      *clock = clock->load() + 0.5;
      const VideoFrame again = ask();
      if (mode == Ask::frame) EXPECT_EQ(luma(again), reference[225]);
      if (mode == Ask::none) EXPECT_EQ(luma(stream->frame(t, 0)), reference[225]);
      EXPECT_TRUE(Peer::resting(*stream)) << "tick " << tick;
    }
    EXPECT_EQ(Peer::cached(*stream), kept);

    const VideoFrame next = stream->frame(t + fd, 0);
    ASSERT_TRUE(next.sourceSeconds) << "a step forward is held";
    EXPECT_NEAR(*next.sourceSeconds, t + fd, 0.001);
    EXPECT_EQ(luma(next), reference[226]);
    EXPECT_EQ(luma(exactAt(*stream, 11.0, 0)), reference[275]) << "elsewhere it decodes anew";
    EXPECT_EQ(luma(exactAt(*stream, t - fd, 0)), reference[224]) << "and a step back";
    VideoStream::setUptimeSource(nullptr);
    VideoStream::setIdleRelease(nullptr);
  }
}

// More streams than the pool has threads all get their pictures; the pool
// never holds more threads than its limit, which follows the cores rather
// than the number of streams.
TEST(VideoStream, ManyStreamsShareAPoolSizedToTheCores) {
  const QString file = PreviewFixtures::shortGop();
  ASSERT_FALSE(file.isEmpty());
  const int limit = VideoStream::poolThreadLimit();
  EXPECT_GE(limit, 2);
  EXPECT_LE(limit, std::max(2, QThread::idealThreadCount()));
  std::vector<std::shared_ptr<VideoStream>> streams;
  for (int i = 0; i < 3 * limit; ++i)
    streams.push_back(VideoStream::create(QUrl::fromLocalFile(file)));
  int most = 0;
  const double fd = 1.0 / PreviewFixtures::kLongGopRate;
  ASSERT_TRUE(PreviewFixtures::waitFor([&] {
    most = std::max(most, VideoStream::poolThreadsAlive());
    bool all = true;
    for (size_t i = 0; i < streams.size(); ++i) {
      const double t = double(i % 100) * fd;
      const VideoFrame f = streams[i]->frame(t, 0);
      all = all && f.sourceSeconds && std::abs(*f.sourceSeconds - t) < 0.001;
    }
    return all;
  }));
  EXPECT_LE(most, limit);
}

TEST(VideoStream, MemoryPressureTrimsEveryStreamToAQuarter) {
  auto s = Peer::loaded(0.04);
  VideoStream::setBudgetOverride(800);
  Peer::position(*s, 0.0, 0.0);
  for (int i = 0; i < 8; ++i) Peer::insert(*s, i * 0.04, 0.04, 100);
  EXPECT_EQ(Peer::cached(*s).size(), 8);
  VideoStream::memoryPressureEvent(true);
  EXPECT_EQ(Peer::cached(*s).size(), 2);
  VideoStream::memoryPressureEvent(false);
  EXPECT_EQ(VideoStream::budgetBytes(), 800) << "a normal event lifts the budget";
  VideoStream::setBudgetOverride(std::nullopt);
}

}  // namespace
