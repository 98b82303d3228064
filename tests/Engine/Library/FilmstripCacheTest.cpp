// The filmstrip cache: keys, what a request makes and opens, the proxy, the
// memory bounds, sharing of frames under way and the wait for playback.

#include "Engine/Library/FilmstripCache.h"

#include "LibraryMediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

using Frames = QList<std::optional<QImage>>;

// Frames whose grey level is the time in tenths of a second, counting what
// it opens and makes.
struct FakeMedia {
  struct Counts {
    std::atomic<int> opens{0}, made{0}, proxyAsks{0};
    QMutex mutex;
    QStringList opened;
  };
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
  QSize size{71, 40};
  int delayMs = 0;
  std::shared_ptr<std::optional<QUrl>> proxy = std::make_shared<std::optional<QUrl>>();
  std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);

  FilmstripCache::Options options() const {
    class Reader : public FilmstripCache::Reader {
     public:
      Reader(std::shared_ptr<Counts> c, QSize s, int d)
          : counts_(std::move(c)), size_(s), delay_(d) {}
      QImage frame(double seconds, int) override {
        ++counts_->made;
        if (delay_ > 0) QThread::msleep(delay_);
        QImage image(size_, QImage::Format_RGB32);
        const int grey = std::clamp(int(std::lround(seconds * 10)), 0, 255);
        image.fill(QColor(grey, grey, grey));
        return image;
      }

     private:
      std::shared_ptr<Counts> counts_;
      QSize size_;
      int delay_;
    };
    FilmstripCache::Options o;
    o.open = [c = counts, s = size, d = delayMs](const QString& path) {
      ++c->opens;
      QMutexLocker lock(&c->mutex);
      c->opened.append(path);
      return std::make_unique<Reader>(c, s, d);
    };
    o.proxy = [c = counts, p = proxy](const QUrl&) {
      ++c->proxyAsks;
      return *p;
    };
    o.yield.busy = [b = busy] { return b->load(); };
    o.yield.busySince = [] { return 0.0; };
    o.yield.now = [] { return 10.0; };
    o.yield.step = std::chrono::milliseconds(5);
    return o;
  }
};

const QUrl kClip = QUrl::fromLocalFile(QStringLiteral("/media/clip.mov"));

Frames ask(FilmstripCache& cache, const QUrl& url, const QList<double>& times, int height = 40) {
  return QCoro::waitFor(cache.frames(url, times, height));
}

QCoro::Task<> collect(FilmstripCache* cache, QUrl url, QList<double> times, Frames* out) {
  *out = co_await cache->frames(url, times, 40);
}

int grey(const std::optional<QImage>& image) { return image ? qGray(image->pixel(0, 0)) : -1; }

TEST(FilmstripCache, KeysInHalfSecondsTruncated) {
  struct Case {
    double time;
    int height;
    const char* key;
  };
  const Case cases[] = {
      {3.1, 40, "/media/clip.mov|6|40"}, {3.4, 40, "/media/clip.mov|6|40"},
      {3.5, 40, "/media/clip.mov|7|40"}, {-0.4, 40, "/media/clip.mov|0|40"},
      {0.2, 40, "/media/clip.mov|0|40"}, {1, 80, "/media/clip.mov|2|80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(FilmstripCache::key(kClip, c.time, c.height), QString::fromLatin1(c.key));
  }
}

TEST(FilmstripCache, WhatARequestMakesAndOpens) {
  FakeMedia media;
  FilmstripCache cache(media.options());
  EXPECT_TRUE(ask(cache, kClip, {}).isEmpty());
  EXPECT_EQ(media.counts->opens, 0);

  // 3.1 and 3.4 are both missing at the start: both made, 3.4's kept.
  Frames got = ask(cache, kClip, {3.1, 3.4});
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(grey(got[0]), 31);
  EXPECT_EQ(grey(got[1]), 34);
  EXPECT_EQ(media.counts->made, 2);
  EXPECT_EQ(media.counts->opens, 1);
  EXPECT_EQ(grey(cache.cachedFrame(kClip, 3.2, 40)), 34);

  // -0.4 files under half-second 0, with 0.2.
  ask(cache, kClip, {-0.4});
  EXPECT_TRUE(cache.cachedFrame(kClip, 0.2, 40));

  // Another height is another frame.
  EXPECT_FALSE(cache.cachedFrame(kClip, 3.2, 80));
  got = ask(cache, kClip, {3.2}, 80);
  EXPECT_EQ(grey(got[0]), 32);
  EXPECT_EQ(grey(cache.cachedFrame(kClip, 3.2, 40)), 34);

  // All cached: nothing asked, nothing opened.
  const int opens = media.counts->opens;
  const int asks = media.counts->proxyAsks;
  got = ask(cache, kClip, {3.0, 3.4, 0.1});
  EXPECT_EQ(grey(got[0]), 34);
  EXPECT_EQ(media.counts->opens, opens);
  EXPECT_EQ(media.counts->proxyAsks, asks);
}

TEST(FilmstripCache, PrefersTheProxyAndKeepsItsFrames) {
  FakeMedia media;
  *media.proxy = QUrl::fromLocalFile(QStringLiteral("/proxies/clip-proxy.mov"));
  FilmstripCache cache(media.options());
  ask(cache, kClip, {1, 2});
  ASSERT_EQ(media.counts->opened, QStringList{QStringLiteral("/proxies/clip-proxy.mov")});
  EXPECT_TRUE(cache.cachedFrame(kClip, 1, 40));  // filed under the source

  media.proxy->reset();  // the proxy is gone
  const Frames again = ask(cache, kClip, {1, 2});
  EXPECT_EQ(grey(again[1]), 20);
  EXPECT_EQ(media.counts->opens, 1);

  ask(cache, kClip, {3});
  EXPECT_EQ(media.counts->opened.last(), QStringLiteral("/media/clip.mov"));
}

TEST(FilmstripCache, FilesWithoutPictureGiveEmptyEntries) {
  FilmstripCache cache;  // the real reader
  const QString sound = LibraryMedia::floatWav("strip-sound.wav", QList<float>(8000, 0.5f));
  ASSERT_FALSE(sound.isEmpty());
  struct Case {
    const char* name;
    QUrl url;
  };
  const Case cases[] = {
      {"audio only", QUrl::fromLocalFile(sound)},
      {"missing file", QUrl::fromLocalFile(QStringLiteral("/nowhere/clip.mov"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frames got = ask(cache, c.url, {0, 0.5, 0.9});
    ASSERT_EQ(got.size(), 3);
    for (const auto& frame : got) EXPECT_FALSE(frame);
  }
  EXPECT_EQ(cache.count(), 0);
}

TEST(FilmstripCache, RealFramesFitTheBox) {
  const QString video = LibraryMedia::silentVideo("strip.mp4", 2);
  ASSERT_FALSE(video.isEmpty());
  FilmstripCache cache;
  const Frames got = ask(cache, QUrl::fromLocalFile(video), {0, 0.7, 1.95}, 40);
  ASSERT_EQ(got.size(), 3);
  for (const auto& frame : got) {
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(142, 80));  // 16:9 in a 160 × 80 box
  }
}

// A still image has no track of pictures; its one picture is the frame of
// every time along the strip, so a still's block shows it at any zoom.
TEST(FilmstripCache, AStillGivesItsPictureAtEveryTime) {
  const QString folder = LibraryMedia::folder(QStringLiteral("strip-stills"));
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  for (int y = 0; y < 180; ++y)
    for (int x = 160; x < 320; ++x) picture.setPixel(x, y, qRgb(40, 40, 200));
  for (const char* format : {"png", "jpg"}) {
    SCOPED_TRACE(format);
    const QString path = folder + QStringLiteral("/still.") + QLatin1String(format);
    ASSERT_TRUE(picture.save(path, format, 95));
    FilmstripCache cache;  // the real reader
    const Frames got = ask(cache, QUrl::fromLocalFile(path), {0, 2.4, 4.95, 30}, 40);
    ASSERT_EQ(got.size(), 4);
    for (const auto& frame : got) {
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->size(), QSize(142, 80));  // 16:9 in a 160 × 80 box
      const QColor left = frame->pixelColor(20, 40), right = frame->pixelColor(120, 40);
      EXPECT_GT(left.red(), 150);
      EXPECT_LT(left.blue(), 90);
      EXPECT_GT(right.blue(), 150);
      EXPECT_LT(right.red(), 90);
    }
  }
}

TEST(FilmstripCache, BoundedByCountAndCost) {
  struct Case {
    const char* name;
    QSize size;
    int asked;
    int kept;
  };
  const Case cases[] = {
      {"600 images", QSize(2, 1), 601, 600}, {"64 MiB", QSize(512, 512), 65, 64},  // 1 MiB each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMedia media;
    media.size = c.size;
    FilmstripCache cache(media.options());
    QList<double> times;
    for (int i = 0; i < c.asked; ++i) times.append(i * 0.5);
    ask(cache, kClip, times);
    EXPECT_EQ(cache.count(), c.kept);
    EXPECT_LE(cache.cost(), FilmstripCache::kCostLimit);
    EXPECT_FALSE(cache.cachedFrame(kClip, 0, 40));  // the least recently used went
    EXPECT_TRUE(cache.cachedFrame(kClip, times.last(), 40));
  }
}

// Two views asking for the same frames at once: each frame is made once.
TEST(FilmstripCache, CallsShareFramesUnderWay) {
  FakeMedia media;
  media.delayMs = 20;
  FilmstripCache cache(media.options());
  Frames a, b;
  collect(&cache, kClip, {1, 2, 3, 4}, &a);
  collect(&cache, kClip, {1, 2, 3, 4}, &b);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return cache.running() == 0; }));
  ASSERT_EQ(b.size(), 4);
  for (qsizetype i = 0; i < 4; ++i) {
    EXPECT_EQ(grey(a[i]), 10 * (i + 1));
    EXPECT_EQ(grey(b[i]), 10 * (i + 1));
  }
  EXPECT_EQ(media.counts->made, 4);
}

// Five strips of five files asked at once: at most two files are open at
// any moment, and every strip gets its frames.
TEST(FilmstripCache, AtMostTwoFilesOpenAtOnce) {
  struct Open {
    std::atomic<int> now{0}, most{0};
  };
  auto open = std::make_shared<Open>();
  class Reader : public FilmstripCache::Reader {
   public:
    explicit Reader(std::shared_ptr<Open> o) : open_(std::move(o)) {
      const int now = ++open_->now;
      int most = open_->most;
      while (now > most && !open_->most.compare_exchange_weak(most, now)) {
      }
    }
    ~Reader() override { --open_->now; }
    QImage frame(double, int) override {
      QThread::msleep(5);
      QImage image(8, 4, QImage::Format_RGB32);
      image.fill(Qt::gray);
      return image;
    }

   private:
    std::shared_ptr<Open> open_;
  };
  FakeMedia media;
  FilmstripCache::Options options = media.options();
  options.open = [open](const QString&) { return std::make_unique<Reader>(open); };
  FilmstripCache cache(options);
  QList<Frames> got(5);
  for (int i = 0; i < 5; ++i)
    collect(&cache, QUrl::fromLocalFile(QStringLiteral("/media/%1.mov").arg(i)), {1, 2, 3},
            &got[i]);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return cache.running() == 0; }));
  EXPECT_EQ(open->most, 2);
  EXPECT_EQ(open->now, 0);
  for (const Frames& frames : got) {
    ASSERT_EQ(frames.size(), 3);
    for (const auto& frame : frames) EXPECT_TRUE(frame);
  }
}

// At the end of the process: the frame being made is waited for, the rest
// are never made, and the strip's call still ends.
TEST(FilmstripCache, StoppedWorkWaitsForTheFrameUnderWayAndMakesNoMore) {
  FakeMedia media;
  media.delayMs = 60;
  FilmstripCache cache(media.options());
  Frames strip;
  collect(&cache, kClip, {1, 2, 3, 4, 5}, &strip);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return media.counts->made >= 1; }));
  cache.stopWork();
  const int made = media.counts->made;
  EXPECT_LE(made, 2);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return cache.running() == 0; }));
  EXPECT_EQ(media.counts->made, made);
  ASSERT_EQ(strip.size(), 5);
  EXPECT_FALSE(strip[4]);
}

TEST(FilmstripCache, MissingFramesWaitForPlayback) {
  FakeMedia media;
  FilmstripCache cache(media.options());
  ask(cache, kClip, {1});
  media.busy->store(true);
  Frames cached;
  collect(&cache, kClip, {1}, &cached);
  EXPECT_TRUE(TestSupport::waitUntil([&] { return cached.size() == 1; }, 2000));

  Frames fresh;
  collect(&cache, kClip, {1, 5}, &fresh);
  EXPECT_TRUE(TestSupport::staysFalse([&] { return !fresh.isEmpty(); }, 150));
  EXPECT_EQ(media.counts->made, 1);
  media.busy->store(false);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !fresh.isEmpty(); }));
  EXPECT_EQ(grey(fresh[1]), 50);
}

}  // namespace
