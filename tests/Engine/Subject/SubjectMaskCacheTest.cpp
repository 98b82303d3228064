// The subject-matte cache with a stand-in segmenter (white where the frame
// is bright): source seconds become frame ticks, range bakes read real
// clips upright, segmentations are bounded process-wide, on-demand bakes
// are bounded, memory keeps its newest ticks, and footage below 30 frames a
// second is not baked again and again.

#include "Engine/Model/ProjectState.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "support/FullDisk.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

namespace {

using Range = SubjectMaskCache::Range;
using Series = SubjectMaskCache::Series;

// White where the frame's red is above half, black elsewhere. Holds while
// `hold` is set; counts what runs at once.
struct Segmenter {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> calls{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> produce{true};

  MatteSegmenter::Segment function() {
    return [this](const QImage& frame, const SubjectMaskMode&, std::optional<int>) {
      ++calls;
      const int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      while (hold) QThread::msleep(2);
      QThread::msleep(5);
      QImage out;
      if (produce) {
        out = QImage(frame.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < frame.height(); ++y)
          for (int x = 0; x < frame.width(); ++x)
            out.scanLine(y)[x] = qRed(frame.pixel(x, y)) > 128 ? 255 : 0;
      }
      --running;
      return out;
    };
  }
};

// Clips made once per run: 1 s at 24 frames a second, 64 × 36 with a white
// band on the left third, and the same with a quarter-turn display matrix.
QString clip(const QString& name) {
  static const QString dir = [] {
    const QString d = TestSupport::sandboxRoot() + "/subject-cache";
    QDir().mkpath(d);
    const bool made =
        TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                "color=c=black:s=64x36:r=24:d=1,drawbox=x=0:y=12:w=16:h=12:"
                                "c=white:t=fill",
                                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                d + "/band.mp4"}) &&
        TestSupport::runFfmpeg({"-i", d + "/band.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                d + "/turned.mp4"});
    return made ? d : QString();
  }();
  return dir.isEmpty() ? QString() : dir + '/' + name;
}

struct CacheTest : ::testing::Test {
  QTemporaryDir root;
  Segmenter segmenter;
  std::unique_ptr<SubjectMaskCache> cache;

  void SetUp() override {
    cache = std::make_unique<SubjectMaskCache>(
        SubjectMaskCache::Options{root.filePath("mattes"), segmenter.function()});
  }
  void TearDown() override {
    segmenter.hold = false;
    cache.reset();
  }
  bool idle() { return cache->waitForIdle(TestSupport::hangGuardMs()); }
  static QImage frame(int w = 32, int h = 18) {
    QImage f(w, h, QImage::Format_RGB32);
    f.fill(Qt::white);
    return f;
  }
};

TEST(SubjectMaskCache, TicksRoundOutwardAndRefuseEmptyRanges) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double from, to;
    std::optional<std::pair<qint64, qint64>> ticks;
  } cases[] = {
      {"whole seconds", 0, 10, std::pair<qint64, qint64>{0, 300}},
      {"outward", 0.01, 0.99, std::pair<qint64, qint64>{0, 30}},
      {"empty", 2, 2, std::nullopt},
      {"reversed", 3, 1, std::nullopt},
      {"infinite", 0, inf, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubjectMaskCache::ticks(c.from, c.to), c.ticks);
  }
}

TEST(SubjectMaskCache, TestsReplaceTheSharedCache) {
  SubjectMaskCache& real = SubjectMaskCache::shared();
  SubjectMaskCache fake;
  SubjectMaskCache::useSharedForTesting(&fake);
  EXPECT_EQ(&SubjectMaskCache::shared(), &fake);
  SubjectMaskCache::useSharedForTesting(nullptr);
  EXPECT_EQ(&SubjectMaskCache::shared(), &real);
}

TEST_F(CacheTest, ARangeIsScheduledOnceWhileItBakesAndTrackedModesBakeNothing) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl a = QUrl::fromLocalFile(band);
  const auto person = SubjectMaskMode::person();
  segmenter.hold = true;
  std::atomic<int> firstDone{0};
  std::atomic<int> secondCalls{0};
  cache->prebake(a, 0, 1, person, std::nullopt, SubjectMaskCache::Priority::utility,
                 [&](double p) { firstDone = p >= 1 ? 1 : 0; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return segmenter.calls > 0; }));
  cache->prebake(a, 0, 1, person, std::nullopt, SubjectMaskCache::Priority::utility,
                 [&](double) { ++secondCalls; });
  cache->prebake(a, 0, 1, SubjectMaskMode::foreground());  // another mode
  cache->prebake(a, 0, 1, person, 1);                      // one subject
  cache->prebake(a, 2, 2, person);                         // empty: ignored
  std::atomic<double> tracked{0};
  cache->prebake(a, 0, 1, SubjectMaskMode::tracked("red car"), std::nullopt,
                 SubjectMaskCache::Priority::utility, [&](double p) { tracked = p; });
  EXPECT_EQ(tracked.load(), 1.0);
  segmenter.hold = false;
  ASSERT_TRUE(idle());
  EXPECT_EQ(firstDone.load(), 1);
  EXPECT_EQ(secondCalls.load(), 0);
  EXPECT_EQ(cache->scheduled(),
            QList<Range>({{a, 0, 30, person, std::nullopt},
                          {a, 0, 30, SubjectMaskMode::foreground(), std::nullopt},
                          {a, 0, 30, person, 1}}));
}

TEST_F(CacheTest, NeverMoreThanTwoSegmentationsAtOnceInTheProcess) {
  // Two caches, six threads asking for exact mattes of different frames.
  SubjectMaskCache other(SubjectMaskCache::Options{root.filePath("other"), segmenter.function()});
  const QUrl url = QUrl::fromLocalFile(root.filePath("a.mov"));
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      SubjectMaskCache& c = i % 2 ? other : *cache;
      for (int k = 0; k < 4; ++k)
        if (!c.exactMatte(url, (i * 4 + k) / 30.0, SubjectMaskMode::person(), std::nullopt, frame())
                 .isNull())
          ++made;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(made.load(), 24);
  EXPECT_LE(segmenter.peak.load(), 2);
  EXPECT_LE(SubjectMaskCache::peakSegmentations(), 2);
}

TEST_F(CacheTest, AtMostFourOnDemandBakesAreInFlight) {
  const QUrl url = QUrl::fromLocalFile(root.filePath("a.mov"));
  const auto person = SubjectMaskMode::person();
  segmenter.hold = true;
  for (int t = 0; t < 5; ++t) cache->requestIfNeeded(url, t / 30.0, person, std::nullopt, frame());
  segmenter.hold = false;
  ASSERT_TRUE(idle());
  const Series s = cache->series(url, person, std::nullopt);
  EXPECT_EQ(cache->memoryTicks(s), (QList<qint64>{0, 1, 2, 3})) << "the fifth is ignored";
  // Once they are done, the fifth is taken.
  cache->requestIfNeeded(url, 4 / 30.0, person, std::nullopt, frame());
  ASSERT_TRUE(idle());
  EXPECT_EQ(cache->memoryTicks(s), (QList<qint64>{0, 1, 2, 3, 4}));
  // Asked again for a known frame: nothing more is segmented.
  const int calls = segmenter.calls;
  cache->requestIfNeeded(url, 0, person, std::nullopt, frame());
  ASSERT_TRUE(idle());
  EXPECT_EQ(segmenter.calls.load(), calls);
  EXPECT_TRUE(QFileInfo::exists(cache->store().path(s, 4))) << "baked mattes are written";
}

TEST_F(CacheTest, MemoryKeepsTheHighestTicksAndFindsTheNearest) {
  const Series many{"k", SubjectMaskMode::person(), std::nullopt};
  QImage m(2, 2, QImage::Format_Grayscale8);
  m.fill(255);
  for (qint64 t = 900; t >= 0; --t) cache->remember(m, many, t);
  const QList<qint64> kept = cache->memoryTicks(many);
  ASSERT_EQ(kept.size(), 900);
  EXPECT_EQ(kept.front(), 1);
  EXPECT_EQ(kept.back(), 900);

  const struct {
    const char* name;
    QList<qint64> ticks;
    int tolerance;
    std::optional<qint64> found;
  } cases[] = {{"tie to the lower", {8, 12}, 2, 8}, {"nearer below", {9, 12}, 2, 9},
               {"nearer above", {8, 11}, 2, 11},    {"one beyond reach", {13}, 2, std::nullopt},
               {"one within reach", {13}, 3, 13},   {"all below", {2, 4}, 9, 4},
               {"none", {}, 5, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Series s{c.name, SubjectMaskMode::person(), std::nullopt};
    for (qint64 t : c.ticks) {
      QImage tagged(1, 1, QImage::Format_Grayscale8);
      tagged.fill(uint(t));
      cache->remember(tagged, s, t);
    }
    const QImage near = cache->nearestInMemory(s, 10, c.tolerance);
    EXPECT_EQ(near.isNull(), !c.found);
    if (c.found && !near.isNull()) EXPECT_EQ(qGray(near.pixel(0, 0)), *c.found);
  }
}

TEST_F(CacheTest, TwentyFourFrameFootageOnceBakedIsNotBakedAgain) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  const auto person = SubjectMaskMode::person();
  EXPECT_EQ(cache->coverage(url, 0, 1, person), 0);
  EXPECT_EQ(cache->coverage(url, 1, 0, person), 1) << "reversed";
  cache->prebake(url, 0, 1, person);
  ASSERT_TRUE(idle());
  const Series s = cache->series(url, person, std::nullopt);
  const QList<qint64> baked = cache->memoryTicks(s);
  EXPECT_EQ(baked.size(), 24) << "one matte per frame: "
                              << ::testing::PrintToString(std::vector(baked.begin(), baked.end()));
  EXPECT_EQ(cache->coverage(url, 0, 1, person), 1);

  ProjectState state;
  VideoClip v;
  v.sourceURL = url;
  v.sourceDuration = 1;
  ClipEffect blur;
  blur.kind = ClipEffect::Kind::blur;
  blur.blurRadius = 6;
  blur.mask = EffectMask{};
  blur.mask->kind = EffectMask::Kind::subject;
  v.effects = {blur};
  state.clips.append(v);
  cache->ensureBaked(state);
  ASSERT_TRUE(idle());
  EXPECT_EQ(cache->scheduled().size(), 1) << "nothing left to bake";

  // A new mode does need its bake.
  state.clips[0].effects[0].mask->subjectMode = SubjectMaskMode::foreground();
  cache->ensureBaked(state);
  ASSERT_TRUE(idle());
  EXPECT_EQ(cache->scheduled().size(), 2);
  // Switched off: no bake.
  state.clips[0].effects[0].enabled = false;
  state.clips[0].effects[0].mask->subjectIndex = 1;
  cache->ensureBaked(state);
  ASSERT_TRUE(idle());
  EXPECT_EQ(cache->scheduled().size(), 2);
}

TEST(SubjectMaskCache, RangeBakesHandTheirFramesToARunInOrder) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  QTemporaryDir root;
  struct Calls {
    std::atomic<int> runs{0};
    std::atomic<int> segmented{0};
    std::atomic<int> preparing{0};
    std::atomic<int> overlapping{0};
    std::atomic<int> finishing{0};
    std::atomic<int> peak{0};
  } calls;
  const auto person = SubjectMaskMode::person();
  // Each frame's matte is grey at ten times its place in the run.
  SubjectMaskCache cache(SubjectMaskCache::Options{
      root.filePath("mattes"),
      [&calls](const QImage&, const SubjectMaskMode&, std::optional<int>) {
        ++calls.segmented;
        return QImage();
      },
      [&calls, person](const SubjectMaskMode& mode,
                       std::optional<int> index) -> MatteSegmenter::Prepare {
        ++calls.runs;
        EXPECT_EQ(mode, person);
        EXPECT_EQ(index, 1);
        auto place = std::make_shared<int>(0);
        return [&calls, place](const QImage& frame) -> MatteSegmenter::Finish {
          if (++calls.preparing > 1) ++calls.overlapping;
          const int n = ++*place;
          QThread::msleep(2);
          --calls.preparing;
          return [&calls, n, size = frame.size()] {
            const int now = ++calls.finishing;
            int seen = calls.peak.load();
            while (now > seen && !calls.peak.compare_exchange_weak(seen, now)) {
            }
            QThread::msleep(5);
            QImage matte(size, QImage::Format_Grayscale8);
            matte.fill(n * 10);
            --calls.finishing;
            return matte;
          };
        };
      }});
  const QUrl url = QUrl::fromLocalFile(band);
  cache.prebake(url, 0, 1, person, 1);
  ASSERT_TRUE(cache.waitForIdle(TestSupport::hangGuardMs()));
  EXPECT_EQ(calls.runs, 1);
  EXPECT_EQ(calls.segmented, 0) << "a range bake's frames go to its run";
  EXPECT_EQ(calls.overlapping, 0);
  EXPECT_LE(calls.peak, 2);
  const Series s = cache.series(url, person, 1);
  const QList<qint64> ticks = cache.memoryTicks(s);
  ASSERT_EQ(ticks.size(), 24);
  int last = 0;
  for (qint64 t : ticks) {
    const QImage matte = cache.nearestInMemory(s, t, 0);
    ASSERT_FALSE(matte.isNull()) << t;
    const int grey = qGray(matte.pixel(0, 0));
    EXPECT_EQ(grey, last + 10) << "the frames were handed over in order, at tick " << t;
    last = grey;
  }
  EXPECT_EQ(cache.ticksOnDisk(s).size(), 24);
}

TEST_F(CacheTest, APhoneClipTurnedByItsDisplayMatrixGetsUprightMattes) {
  const QString turned = clip("turned.mp4");
  ASSERT_FALSE(turned.isEmpty());
  const QUrl url = QUrl::fromLocalFile(turned);
  cache->prebake(url, 0, 0.5, SubjectMaskMode::person());
  ASSERT_TRUE(idle());
  const QImage m = cache->matte(url, 0.25, SubjectMaskMode::person());
  ASSERT_FALSE(m.isNull());
  // Stored 64 × 36 with the band on the left: shown 36 × 64, band at the
  // bottom.
  EXPECT_EQ(m.size(), QSize(36, 64));
  EXPECT_EQ(qGray(m.pixel(18, 56)), 255);
  EXPECT_EQ(qGray(m.pixel(18, 8)), 0);
  EXPECT_EQ(qGray(m.pixel(4, 32)), 0);
}

TEST_F(CacheTest, ARefusedBakeAheadIsAskedForAgain) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  const auto person = SubjectMaskMode::person();
  // Tick 2 has no frame of its own at 24 frames a second: a look there
  // always asks for the second it lies in.
  const double frameless = 2 / 30.0;
  // The three seconds from 0 are being baked already.
  segmenter.hold = true;
  cache->prebake(url, 0, 3, person, std::nullopt, SubjectMaskCache::Priority::userInitiated);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return segmenter.calls > 0; }));
  (void)cache->matte(url, frameless, person);  // its bake-ahead is refused
  segmenter.hold = false;
  ASSERT_TRUE(idle());
  EXPECT_EQ(cache->scheduled().size(), 1);
  // Later the playhead passes again: that second is asked for now.
  (void)cache->matte(url, frameless, person);
  ASSERT_TRUE(idle());
  EXPECT_EQ(cache->scheduled().size(), 2);
  EXPECT_FALSE(cache->matte(url, 0.5, person).isNull());
}

TEST_F(CacheTest, AFrameWithoutASubjectIsBakedOnceAndKeptAsDone) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  const auto person = SubjectMaskMode::person();
  const Series s = cache->series(url, person, std::nullopt);
  segmenter.produce = false;  // nobody in the picture
  cache->prebake(url, 0, 1, person);
  ASSERT_TRUE(idle());
  const int calls = segmenter.calls;
  EXPECT_EQ(calls, 24);
  EXPECT_EQ(cache->coverage(url, 0, 1, person), 1);
  EXPECT_EQ(cache->store().listEmpty(s).size(), 24) << "marked on disk";
  EXPECT_TRUE(cache->store().list(s).isEmpty()) << "no matte written";
  const SubjectMaskCache::BakeStatus status = cache->bakeStatus(url, 0, 1, person);
  EXPECT_FALSE(status.baking);
  EXPECT_FALSE(status.subjectFound);
  EXPECT_TRUE(status.nothingFound());

  // Not segmented again: the preview's look, the export's exact frame and
  // the project scan of a title behind the person there.
  EXPECT_TRUE(cache->matte(url, 0.5, person).isNull());
  EXPECT_TRUE(cache->exactMatte(url, 0.5, person, std::nullopt, frame()).isNull());
  ProjectState state;
  VideoClip v;
  v.sourceURL = url;
  v.sourceDuration = 1;
  state.clips.append(v);
  MotionClip title;
  title.spec.durationSeconds = 1;
  title.behindSubject = person;
  state.motions.append(title);
  cache->ensureBaked(state);
  ASSERT_TRUE(idle());
  EXPECT_EQ(cache->scheduled().size(), 1);
  EXPECT_EQ(segmenter.calls.load(), calls);

  // Nor after a restart, where the bake only learns again which ticks
  // have no frame.
  SubjectMaskCache again(SubjectMaskCache::Options{root.filePath("mattes"), segmenter.function()});
  EXPECT_TRUE(again.exactMatte(url, 0.5, person, std::nullopt, frame()).isNull());
  again.prebake(url, 0, 1, person);
  ASSERT_TRUE(again.waitForIdle(TestSupport::hangGuardMs()));
  EXPECT_EQ(again.coverage(url, 0, 1, person), 1);
  EXPECT_TRUE(again.bakeStatus(url, 0, 1, person).nothingFound());
  EXPECT_EQ(segmenter.calls.load(), calls);
}

TEST_F(CacheTest, BakeStatusFollowsARangeBake) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  const auto person = SubjectMaskMode::person();
  EXPECT_EQ(cache->bakeStatus(url, 0, 1, person), SubjectMaskCache::BakeStatus{});
  segmenter.hold = true;
  cache->prebake(url, 0, 1, person);
  SubjectMaskCache::BakeStatus status = cache->bakeStatus(url, 0, 1, person);
  EXPECT_TRUE(status.baking);
  EXPECT_FALSE(status.nothingFound());
  EXPECT_LT(status.done, 1);
  segmenter.hold = false;
  ASSERT_TRUE(idle());
  status = cache->bakeStatus(url, 0, 1, person);
  EXPECT_FALSE(status.baking);
  EXPECT_TRUE(status.subjectFound);
  EXPECT_EQ(status.done, 1);
  EXPECT_FALSE(status.nothingFound());
  // Another mode of the same file has nothing yet.
  EXPECT_FALSE(cache->bakeStatus(url, 0, 1, SubjectMaskMode::foreground()).subjectFound);
}

TEST_F(CacheTest, StopEndsRangeBakesWhoseFramesItDrops) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  // More frames handed out than the frame pool has threads: some wait in
  // its queue when the stop drops them.
  segmenter.hold = true;
  const int jobs = std::max(2, QThread::idealThreadCount()) + 4;
  for (int i = 0; i < jobs; ++i)
    cache->prebake(url, 0, 1, SubjectMaskMode::person(), i,
                   SubjectMaskCache::Priority::userInitiated);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return segmenter.calls >= 2; }));
  TestSupport::pump(300);  // the bakes hand out their first frames
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    cache->stop();
    stopped = true;
  });
  segmenter.hold = false;
  if (!TestSupport::waitUntil([&] { return stopped.load(); })) {
    // Left hanging: the cache and its threads are abandoned.
    stopper.detach();
    (void)cache.release();
    FAIL() << "stop() waits for frames it dropped";
  }
  stopper.join();
}

TEST_F(CacheTest, AnUnreadableMatteOnDiskIsBakedAgain) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  const auto person = SubjectMaskMode::person();
  const Series s = cache->series(url, person, std::nullopt);
  // Ticks 0 and 5 are listed on disk, both broken.
  ASSERT_TRUE(QDir().mkpath(cache->store().directory(s)));
  ASSERT_TRUE(MediaFiles::writeAll(cache->store().path(s, 0), "broken"));
  ASSERT_TRUE(MediaFiles::writeAll(cache->store().path(s, 5), "broken"));
  EXPECT_EQ(cache->ticksOnDisk(s), (QSet<qint64>{0, 5}));

  // Exact: segmented again from the frame, and the file replaced.
  const QImage exact = cache->exactMatte(url, 0, person, std::nullopt, frame());
  ASSERT_FALSE(exact.isNull());
  ASSERT_TRUE(idle());
  EXPECT_FALSE(QImageReader(cache->store().path(s, 0)).read().isNull());

  // Preview: the failed read leaves the disk set, and the next look bakes it.
  EXPECT_TRUE(cache->matte(url, 5 / 30.0, person).isNull());
  ASSERT_TRUE(idle());
  EXPECT_FALSE(cache->ticksOnDisk(s).contains(5) &&
               QImageReader(cache->store().path(s, 5)).read().isNull());
  (void)cache->matte(url, 5 / 30.0, person);
  ASSERT_TRUE(idle());
  EXPECT_FALSE(QImageReader(cache->store().path(s, 5)).read().isNull());
  EXPECT_FALSE(cache->matte(url, 5 / 30.0, person).isNull());
}

// Empty PNGs are what a full disk left before writes were checked: they are
// no mattes, and the next range bake makes and writes them.
TEST_F(CacheTest, EmptyMattesOnDiskAreBakedAgainByTheNextBake) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  const auto person = SubjectMaskMode::person();
  const Series s = cache->series(url, person, std::nullopt);
  ASSERT_TRUE(QDir().mkpath(cache->store().directory(s)));
  for (qint64 t : {0, 5, 10, 15, 20, 25})
    ASSERT_TRUE(MediaFiles::writeAll(cache->store().path(s, t), QByteArray()));
  EXPECT_TRUE(cache->ticksOnDisk(s).isEmpty());
  EXPECT_EQ(cache->coverage(url, 0, 1, person), 0);

  cache->prebake(url, 0, 1, person);
  ASSERT_TRUE(idle());
  for (qint64 t : {0, 5, 10, 15, 20, 25}) {
    SCOPED_TRACE(t);
    EXPECT_GT(QFileInfo(cache->store().path(s, t)).size(), 0);
    EXPECT_FALSE(cache->store().read(s, t).isNull());
  }
  EXPECT_FALSE(cache->writeFailure(url));
}

// On a full disk a range bake's writes fail, and by the time its progress
// reaches 1 the cache says why; nothing empty is left under a tick's name.
TEST_F(CacheTest, ABakeOntoAFullDiskSaysItsMattesWereNotSaved) {
  const QString band = clip("band.mp4");
  ASSERT_FALSE(band.isEmpty());
  const QUrl url = QUrl::fromLocalFile(band);
  const QString mattes = root.filePath("full");
  ASSERT_TRUE(QDir().mkpath(mattes));
  std::optional<QString> atEnd;
  QStringList left;
  const QString skipped = FullDisk::run(mattes, {}, [&] {
    SubjectMaskCache full(SubjectMaskCache::Options{mattes, segmenter.function()});
    std::atomic<bool> ended{false};
    full.prebake(url, 0, 1, SubjectMaskMode::person(), std::nullopt,
                 SubjectMaskCache::Priority::utility, [&](double done) {
                   if (done < 1) return;
                   atEnd = full.writeFailure(url);
                   ended = true;
                 });
    EXPECT_TRUE(full.waitForIdle(TestSupport::hangGuardMs()));
    EXPECT_TRUE(ended);
    const Series s = full.series(url, SubjectMaskMode::person(), std::nullopt);
    for (const QFileInfo& f : QDir(full.store().directory(s)).entryInfoList(QDir::Files))
      if (f.size() == 0) left.append(f.fileName());
    full.stop();
  });
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();
  ASSERT_TRUE(atEnd);
  EXPECT_TRUE(atEnd->startsWith("Couldn't save \"")) << atEnd->toStdString();
  EXPECT_TRUE(atEnd->endsWith(".png\": the disk is full.")) << atEnd->toStdString();
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

TEST_F(CacheTest, TrackedPromptsNamingAPersonFallBackToThePersonMatte) {
  const QUrl url = QUrl::fromLocalFile(root.filePath("a.mov"));
  const Series people = cache->series(url, SubjectMaskMode::person(), std::nullopt);
  QImage m(4, 4, QImage::Format_Grayscale8);
  m.fill(200);
  cache->remember(m, people, 30);
  EXPECT_FALSE(cache->matte(url, 1, SubjectMaskMode::tracked("the woman on the left")).isNull());
  EXPECT_TRUE(cache->matte(url, 1, SubjectMaskMode::tracked("red car")).isNull());
  ASSERT_TRUE(idle());
  EXPECT_EQ(segmenter.calls.load(), 0) << "tracked mattes are never baked here";
}

}  // namespace
