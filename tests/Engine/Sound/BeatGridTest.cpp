// The beat grid: the length floor, the refusal of beatless sound, tempo on
// click tracks, the downbeat after a quiet intro, files without sound and
// the cache.

#include "Engine/Sound/BeatGrid.h"

#include "Engine/Library/LibraryMediaFixtures.h"
#include "SoundFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <cmath>

namespace {

QUrl urlOf(const QString& path) { return QUrl::fromLocalFile(path); }

// 8 kHz samples with a 10 ms burst every `beatSamples`.
QList<float> clickSamples(qsizetype count, qsizetype beatSamples) {
  QList<float> s(count, 0.0f);
  for (qsizetype i = 0; i < count; ++i)
    if (i % beatSamples < 80) s[i] = float(0.8 * std::sin(i * 0.785398));
  return s;
}

void setModified(const QString& path, double seconds) {
  struct timespec times[2];
  times[0].tv_sec = time_t(seconds);
  times[0].tv_nsec = long((seconds - std::floor(seconds)) * 1e9);
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QString cacheFolder(const QString& name) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/beats-") + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

TEST(BeatGrid, NeedsAtLeast32080SamplesAndRefusesSoundWithoutOnsets) {
  struct Case {
    const char* name;
    QList<float> samples;
    int code;
    QString text;
    double duration;  // when analysed
  };
  const Case cases[] = {
      {"32,079 samples", clickSamples(32079, 4000), 1,
       "Audio too short to find a beat grid (need a few seconds).", 0},
      {"32,080 samples", clickSamples(32080, 4000), 0, {}, 4.0},
      // Used to come out as a confident 178.818 BPM.
      {"silence", QList<float>(32080, 0.0f), 4, "No steady beat found in this audio.", 0},
      {"a steady drone",
       [] {
         QList<float> s(80000);
         for (qsizetype i = 0; i < s.size(); ++i) s[i] = float(0.5 * std::sin(i * 2 * M_PI / 20));
         return s;
       }(),
       4, "No steady beat found in this audio.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = LibraryMedia::floatWav(QStringLiteral("bg-%1.wav").arg(c.name), c.samples);
    const BeatGrid::Result r = BeatGrid::analyze(urlOf(path));
    if (c.code == 0) {
      ASSERT_TRUE(r.ok()) << r.error.text.toStdString();
      EXPECT_EQ(r.analysis->durationSec, c.duration);
      EXPECT_NEAR(r.analysis->bpm, 120, 1);  // eight clicks: a loose tempo
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error.code, c.code);
      EXPECT_EQ(r.error.text, c.text);
      EXPECT_EQ(BeatGrid::Error::domain, "BeatGrid");
    }
  }
}

TEST(BeatGrid, ClickTracksReadTheirTempo) {
  for (double bpm : {90.0, 120.0, 150.0}) {
    SCOPED_TRACE(bpm);
    const QString path = SoundFixtures::clicks(QStringLiteral("clicks-%1.wav").arg(bpm), bpm, 30);
    ASSERT_FALSE(path.isEmpty());
    const BeatGrid::Result r = BeatGrid::analyze(urlOf(path));
    ASSERT_TRUE(r.ok()) << r.error.text.toStdString();
    // Ties between neighbouring tempos resolve to the middle of the run.
    EXPECT_NEAR(r.analysis->bpm, bpm, 0.1);
    EXPECT_NEAR(r.analysis->beatSec, 60 / r.analysis->bpm, 1e-4);
    EXPECT_NEAR(r.analysis->barSec, 240 / r.analysis->bpm, 1e-4);
    EXPECT_EQ(r.analysis->durationSec, 30.0);
    // Every click is as loud as the others: the downbeat is a click
    // (within the grid's one-frame tolerance) in the first bar.
    const double beat = 60 / bpm;
    const double fromClick = std::fmod(r.analysis->firstDownbeatSec + 0.02, beat);
    EXPECT_LT(fromClick, 0.04) << r.analysis->firstDownbeatSec;
    EXPECT_LT(r.analysis->firstDownbeatSec, 4 * beat);
  }
}

TEST(BeatGrid, AQuietIntroMovesTheDownbeatByWholeBars) {
  // The same accented clicks twice: loud throughout, and quiet for the
  // first 8 s (four bars at 120 BPM).
  const QString quiet =
      SoundFixtures::clicks(QStringLiteral("intro-quiet.wav"), 120, 8, 0.05, true);
  const QString loud = SoundFixtures::clicks(QStringLiteral("intro-loud.wav"), 120, 16, 0.8, true);
  const QString allLoud =
      SoundFixtures::clicks(QStringLiteral("intro-none.wav"), 120, 24, 0.8, true);
  ASSERT_FALSE(quiet.isEmpty());
  ASSERT_FALSE(loud.isEmpty());
  const QString withIntro = SoundFixtures::joined(QStringLiteral("intro-both.wav"), quiet, loud);
  ASSERT_FALSE(withIntro.isEmpty());

  const BeatGrid::Result intro = BeatGrid::analyze(urlOf(withIntro));
  const BeatGrid::Result plain = BeatGrid::analyze(urlOf(allLoud));
  ASSERT_TRUE(intro.ok()) << intro.error.text.toStdString();
  ASSERT_TRUE(plain.ok()) << plain.error.text.toStdString();
  EXPECT_NEAR(intro.analysis->bpm, 120, 0.1);
  // The first loud accent.
  EXPECT_NEAR(intro.analysis->firstDownbeatSec, 8.0, 0.02);
  EXPECT_LT(plain.analysis->firstDownbeatSec, 8.0 - plain.analysis->barSec);
  const double bars = (intro.analysis->firstDownbeatSec - plain.analysis->firstDownbeatSec) /
                      intro.analysis->barSec;
  EXPECT_NEAR(bars, std::round(bars), 0.02);
  EXPECT_GE(std::round(bars), 1);
}

TEST(BeatGrid, FilesWithoutDecodableSoundFailWithTheirCodes) {
  const QString video = LibraryMedia::silentVideo(QStringLiteral("bg-video-only.mp4"), 2);
  ASSERT_FALSE(video.isEmpty());
  const BeatGrid::Result noTrack = BeatGrid::analyze(urlOf(video));
  ASSERT_FALSE(noTrack.ok());
  EXPECT_EQ(noTrack.error.code, 2);
  EXPECT_EQ(noTrack.error.text, "No audio track in file.");

  const BeatGrid::Result missing =
      BeatGrid::analyze(urlOf(TestSupport::sandboxRoot() + QStringLiteral("/no-such.wav")));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error.code, 3);
  EXPECT_TRUE(missing.error.text.startsWith("Could not decode audio: "));
  EXPECT_TRUE(missing.error.text.endsWith("."));

  const BeatGrid::Samples samples = BeatGrid::monoSamples(urlOf(video), 16000);
  EXPECT_TRUE(samples.samples.empty());
  EXPECT_EQ(samples.error.code, 2);
}

TEST(BeatGrid, MonoSamplesAreTheFileAtTheAskedRate) {
  const QString path = SoundFixtures::lavfi(QStringLiteral("mono-2s.wav"),
                                            QStringLiteral("sine=frequency=440:duration=2"));
  ASSERT_FALSE(path.isEmpty());
  for (double rate : {8000.0, 16000.0}) {
    SCOPED_TRACE(rate);
    const BeatGrid::Samples s = BeatGrid::monoSamples(urlOf(path), rate);
    EXPECT_EQ(s.error.code, 0);
    EXPECT_NEAR(double(s.samples.size()), 2 * rate, rate * 0.01);
  }
}

TEST(BeatGrid, CacheIsKeyedByPathSizeAndWholeSecond) {
  const QString folder = cacheFolder(QStringLiteral("key"));
  const QString path =
      LibraryMedia::floatWav(QStringLiteral("bg-cache.wav"), clickSamples(48000, 4000));
  setModified(path, 1700000000.2);
  const QString key = BeatGrid::cacheKey(path);
  EXPECT_EQ(key.size(), 64);
  const QString entry = folder + QLatin1Char('/') + key + QStringLiteral(".json");

  const BeatGrid::Result first = BeatGrid::analyzeCached(urlOf(path), folder);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(QFile::exists(entry));
  // A planted entry is answered as it stands: no decoding.
  BeatGrid::Analysis planted{99, 0.60606, 2.42424, 1.5, 6.0};
  {
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(planted.toJson()).toJson(QJsonDocument::Compact));
  }
  EXPECT_EQ(BeatGrid::analyzeCached(urlOf(path), folder).analysis, planted);

  // Within the same whole second: the same key.
  setModified(path, 1700000000.9);
  EXPECT_EQ(BeatGrid::cacheKey(path), key);
  EXPECT_EQ(BeatGrid::analyzeCached(urlOf(path), folder).analysis, planted);
  // Another whole second: a new key and a fresh analysis; the old entry stays.
  setModified(path, 1700000001.0);
  EXPECT_NE(BeatGrid::cacheKey(path), key);
  EXPECT_EQ(BeatGrid::analyzeCached(urlOf(path), folder).analysis, first.analysis);
  EXPECT_TRUE(QFile::exists(entry));
}

TEST(BeatGrid, AnEntryMissingAKeyIsReplaced) {
  const QString folder = cacheFolder(QStringLiteral("partial"));
  const QString path =
      LibraryMedia::floatWav(QStringLiteral("bg-partial.wav"), clickSamples(48000, 4000));
  const QString entry =
      folder + QLatin1Char('/') + BeatGrid::cacheKey(path) + QStringLiteral(".json");
  {
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"bpm":99,"beatSec":0.6,"barSec":2.4,"firstDownbeatSec":0})");
  }
  const BeatGrid::Result r = BeatGrid::analyzeCached(urlOf(path), folder);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r.analysis->bpm, 120, 1);
  QFile f(entry);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject stored = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(stored.size(), 5);
  EXPECT_EQ(stored.value("bpm").toDouble(), r.analysis->bpm);
  // Errors are not cached.
  const QString silent =
      LibraryMedia::floatWav(QStringLiteral("bg-silent.wav"), QList<float>(40000, 0.0f));
  EXPECT_EQ(BeatGrid::analyzeCached(urlOf(silent), folder).error.code, 4);
  EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + BeatGrid::cacheKey(silent) + ".json"));
}

}  // namespace
