// The waveform peaks cache: decoding into peaks, the peaks files, sharing of
// one load, the memory table's bound and the wait for playback.

#include "Engine/Playback/WaveformCache.h"

#include "LibraryMediaFixtures.h"
#include "Platform/Media/AudioPeaks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>

#include <sys/resource.h>
#include <csignal>

namespace {

using Peaks = std::optional<QList<float>>;

// Counts the decodes it does with the real decoder.
struct CountingDecoder {
  std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
  WaveformCache::Decoder decoder() const {
    return [count = count](const QString& path, const CancelFlag& cancel) {
      ++*count;
      return AudioPeaks::decode(path, cancel);
    };
  }
  int operator()() const { return count->load(); }
};

PlaybackYield idle() {
  PlaybackYield y;
  y.busy = [] { return false; };
  y.busySince = [] { return 0.0; };
  y.now = [] { return 0.0; };
  y.step = std::chrono::milliseconds(5);
  return y;
}

WaveformCache::Options options(const QString& folder, const CountingDecoder& decodes,
                               PlaybackYield yield = idle()) {
  return {folder, decodes.decoder(), std::move(yield)};
}

Peaks ask(WaveformCache& cache, const QString& path) {
  return QCoro::waitFor(cache.peaks(QUrl::fromLocalFile(path)));
}

QCoro::Task<> collect(WaveformCache* cache, QString path, std::optional<Peaks>* out) {
  *out = co_await cache->peaks(QUrl::fromLocalFile(path));
}

QList<float> ramp(int count, float last = 0) {
  QList<float> samples;
  for (int i = 0; i < count; ++i) samples.append(((i % 80) - 40) / 100.0f);
  if (last != 0) samples.last() = last;
  return samples;
}

TEST(WaveformCache, DecodesOnePeakPer80Samples) {
  struct Case {
    const char* name;
    QString file;
    std::optional<qsizetype> count;  // nullopt: no peaks
    float first, last;
  };
  const Case cases[] = {
      {"800 samples: 10 peaks", LibraryMedia::floatWav("800.wav", ramp(800)), 10, 0.40f, 0.40f},
      {"801 samples: 11, the last of one sample",
       LibraryMedia::floatWav("801.wav", ramp(801, -0.7f)), 11, 0.40f, 0.70f},
      {"silence gives zeros", LibraryMedia::floatWav("silence.wav", QList<float>(1600, 0.0f)), 20,
       0, 0},
      {"stereo full scale stays within 1",
       LibraryMedia::floatWav("stereo.wav", QList<float>(1600, 1.0f), 8000, 2), 10, 1, 1},
      {"16 kHz halves the sample count", LibraryMedia::floatWav("16k.wav", ramp(1600), 16000), 10,
       -1, -1},
      {"video only: nothing", LibraryMedia::silentVideo("video-only.mp4", 1), std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.isEmpty());
    CountingDecoder decodes;
    WaveformCache cache(options(LibraryMedia::folder(QStringLiteral("decode")), decodes));
    const Peaks peaks = ask(cache, c.file);
    EXPECT_EQ(decodes(), 1);
    if (!c.count) {
      EXPECT_FALSE(peaks);
      EXPECT_FALSE(ask(cache, c.file));  // not remembered: decoded again
      EXPECT_EQ(decodes(), 2);
      EXPECT_TRUE(
          QDir(LibraryMedia::folder(QStringLiteral("decode"))).entryList(QDir::Files).isEmpty());
      continue;
    }
    ASSERT_TRUE(peaks);
    ASSERT_EQ(peaks->size(), *c.count);
    if (c.first >= 0) {
      EXPECT_NEAR(peaks->first(), c.first, 1e-6);
      EXPECT_NEAR(peaks->last(), c.last, 1e-6);
    }
    for (float v : *peaks) EXPECT_TRUE(v >= 0 && v <= 1.0f + 1e-6f) << v;
    EXPECT_EQ(ask(cache, c.file), peaks);  // from memory
    EXPECT_EQ(decodes(), 1);
  }
}

TEST(WaveformCache, PeaksFileNameAndContent) {
  const QString media = LibraryMedia::floatWav("minute.wav", QList<float>(60 * 8000, 0.5f));
  ASSERT_FALSE(media.isEmpty());
  const QString folder = LibraryMedia::folder(QStringLiteral("minute"));
  CountingDecoder decodes;
  WaveformCache cache(options(folder, decodes));
  const Peaks peaks = ask(cache, media);
  ASSERT_TRUE(peaks);
  EXPECT_EQ(peaks->size(), 6000);

  const QFileInfo info(media);
  const QString version = media + QStringLiteral("|") + QString::number(info.size()) +
                          QStringLiteral("|") +
                          QString::number(info.lastModified().toSecsSinceEpoch());
  const QString key = QString::fromLatin1(
      QCryptographicHash::hash(version.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
  EXPECT_EQ(WaveformCache::fileKey(media), key);
  const QString file = folder + QLatin1Char('/') + key + QStringLiteral(".peaks");
  EXPECT_EQ(cache.peaksFile(media), file);
  QFile stored(file);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray bytes = stored.readAll();
  EXPECT_EQ(bytes.size(), 24000);
  float second = 0;
  std::memcpy(&second, bytes.constData() + 4, 4);  // little-endian here
  EXPECT_FLOAT_EQ(second, 0.5f);

  // A missing file is keyed with size and date 0.
  EXPECT_EQ(WaveformCache::versionText(QStringLiteral("/nowhere/x.wav")),
            QStringLiteral("/nowhere/x.wav|0|0"));

  // A second run reads the file: no decode.
  CountingDecoder again;
  WaveformCache next(options(folder, again));
  EXPECT_EQ(ask(next, media), peaks);
  EXPECT_EQ(again(), 0);
}

TEST(WaveformCache, PeaksFilesOnDisk) {
  struct Case {
    const char* name;
    QByteArray stored;
    bool decodes;
    qsizetype count;
  };
  float quarter = 0.25f;
  QByteArray six(reinterpret_cast<const char*>(&quarter), 4);
  six.append("\x01\x02", 2);
  const Case cases[] = {
      {"6 bytes: one value", six, false, 1},
      {"0 bytes: ignored and rewritten", QByteArray(), true, 10},
  };
  const QString media = LibraryMedia::floatWav("disk.wav", ramp(800));
  ASSERT_FALSE(media.isEmpty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = LibraryMedia::folder(QStringLiteral("disk"));
    CountingDecoder decodes;
    WaveformCache cache(options(folder, decodes));
    QFile file(cache.peaksFile(media));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.stored);
    file.close();
    const Peaks peaks = ask(cache, media);
    ASSERT_TRUE(peaks);
    EXPECT_EQ(peaks->size(), c.count);
    EXPECT_EQ(decodes(), c.decodes ? 1 : 0);
    if (!c.decodes) {
      EXPECT_EQ(peaks->first(), 0.25f);
    }
    EXPECT_EQ(QFileInfo(cache.peaksFile(media)).size(),
              c.decodes ? c.count * 4 : qint64(c.stored.size()));
  }
}

// An edited file gets new peaks in the same run, and a second peaks file
// beside the first.
TEST(WaveformCache, AnEditedFileIsDecodedAgainInTheSameRun) {
  const QString folder = LibraryMedia::folder(QStringLiteral("edited"));
  CountingDecoder decodes;
  WaveformCache cache(options(folder, decodes));
  const QString media = LibraryMedia::floatWav("edited.wav", QList<float>(800, 0.5f));
  ASSERT_EQ(ask(cache, media)->size(), 10);
  LibraryMedia::floatWav("edited.wav", QList<float>(1600, 0.25f));
  const Peaks after = ask(cache, media);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), 20);
  EXPECT_FLOAT_EQ(after->first(), 0.25f);
  EXPECT_EQ(decodes(), 2);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

// A peaks write cut short (here by a file-size limit) leaves no peaks file,
// so the next run decodes the whole sound again instead of keeping a short
// waveform.
TEST(WaveformCache, ATornWriteLeavesNoShortPeaksFile) {
  const QString media = LibraryMedia::floatWav("torn.wav", QList<float>(60 * 8000, 0.5f));
  ASSERT_FALSE(media.isEmpty());
  const QString folder = LibraryMedia::folder(QStringLiteral("torn"));
  CountingDecoder decodes;
  WaveformCache cache(options(folder, decodes));
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Peaks peaks = ask(cache, media);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(peaks);
  EXPECT_EQ(peaks->size(), 6000);
  EXPECT_FALSE(QFileInfo::exists(cache.peaksFile(media)));

  CountingDecoder again;
  WaveformCache next(options(folder, again));
  const Peaks whole = ask(next, media);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 6000);
  EXPECT_EQ(again(), 1);
}

TEST(WaveformCache, ConcurrentAsksShareOneDecode) {
  const QString media = LibraryMedia::floatWav("shared.wav", ramp(8000));
  CountingDecoder decodes;
  WaveformCache cache(options(LibraryMedia::folder(QStringLiteral("shared")), decodes));
  std::optional<Peaks> a, b;
  collect(&cache, media, &a);
  collect(&cache, media, &b);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return a && b; }));
  ASSERT_TRUE(*a);
  EXPECT_EQ(**a, **b);
  EXPECT_EQ((*a)->size(), 100);
  EXPECT_EQ(decodes(), 1);
}

TEST(WaveformCache, TheMemoryTableIsEmptiedWholesale) {
  std::atomic<int> decodes{0};
  WaveformCache::Options o;
  o.decode = [&decodes](const QString& path, const CancelFlag&) -> Peaks {
    ++decodes;
    return QList<float>{float(path.size())};
  };
  o.yield = idle();
  WaveformCache cache(std::move(o));  // no folder: memory only
  auto path = [](int i) { return QStringLiteral("/none/%1.wav").arg(i); };
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(ask(cache, path(i)));
  EXPECT_EQ(cache.memoryCount(), 33);
  ask(cache, path(0));
  EXPECT_EQ(decodes, 33);
  ask(cache, path(33));  // the 34th empties the table
  EXPECT_EQ(cache.memoryCount(), 1);
  ask(cache, path(0));
  EXPECT_EQ(decodes, 35);
  EXPECT_EQ(cache.memoryCount(), 2);
}

TEST(WaveformCache, DecodesWaitForPlaybackUpTo300Seconds) {
  struct Clock {
    std::atomic<bool> busy{true};
    std::atomic<double> now{0};
  };
  const QString media = LibraryMedia::floatWav("playing.wav", ramp(800));
  struct Case {
    const char* name;
    double playedFor;
    bool waits;
  };
  const Case cases[] = {
      {"10 s of playback: waits until it stops", 10, true},
      {"300 s: still waits", 300, true},
      {"past 300 s: decodes anyway", 300.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<Clock>();
    clock->now = 1000 + c.playedFor;
    PlaybackYield yield;
    yield.busy = [clock] { return clock->busy.load(); };
    yield.busySince = [] { return 1000.0; };
    yield.now = [clock] { return clock->now.load(); };
    yield.step = std::chrono::milliseconds(5);
    const QString folder = LibraryMedia::folder(QStringLiteral("playing"));
    CountingDecoder decodes;
    WaveformCache cache(options(folder, decodes, yield));
    std::optional<Peaks> got;
    collect(&cache, media, &got);
    if (c.waits) {
      EXPECT_TRUE(TestSupport::staysFalse([&] { return got.has_value(); }, 150));
      EXPECT_EQ(decodes(), 0);
      clock->busy = false;
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(decodes(), 1);

    // A peaks file on disk is served at once while playback runs.
    clock->busy = true;
    clock->now = 1010;
    CountingDecoder later;
    WaveformCache next(options(folder, later, yield));
    std::optional<Peaks> hit;
    collect(&next, media, &hit);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hit.has_value(); }, 2000));
    EXPECT_EQ(*hit, *got);
    EXPECT_EQ(later(), 0);
  }
}

}  // namespace
