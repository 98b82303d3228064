// Sound events: the windows' confidence floor, merging and ranking, the
// shared analysis and its cache, and files without sound.

#include "Engine/Sound/SoundEvents.h"

#include "Engine/Library/LibraryMediaFixtures.h"
#include "Platform/CacheKey.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>

namespace {

using SoundEvents::Event;
using SoundEvents::Window;

Window window(double start, double end, QMap<QString, double> labels) {
  return {start, end, std::move(labels)};
}

// Reports fixed classifications when the stream completes, and counts how
// many analyses ran. `gate`, when set, holds the analysis until it opens.
struct ScriptedClassifier : SoundClassifier {
  ScriptedClassifier(Observer o, QList<SoundClassification> c, std::shared_future<void> g)
      : observer(std::move(o)), classifications(std::move(c)), gate(std::move(g)) {}
  void analyze(const float*, size_t) override {}
  void complete() override {
    if (gate.valid()) gate.wait();
    for (const SoundClassification& c : classifications) observer(c);
  }
  Observer observer;
  QList<SoundClassification> classifications;
  std::shared_future<void> gate;
};

struct Script {
  QList<SoundClassification> classifications{{0, 1.5, {{"music", 0.8}}},
                                             {0.75, 2.25, {{"speech", 0.6}}}};
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
  std::shared_future<void> gate;
  SoundEvents::Options options(const QString& folder) const {
    auto count = runs;
    auto c = classifications;
    auto g = gate;
    return {folder, [count, c, g](SoundClassifier::Observer o) -> std::unique_ptr<SoundClassifier> {
              ++*count;
              return std::make_unique<ScriptedClassifier>(std::move(o), c, g);
            }};
  }
};

QString cacheFolder(const QString& name) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/sound-events-") + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

QString oneSecond(const QString& name) {
  return LibraryMedia::floatWav(name, QList<float>(16000, 0.1f), 16000);
}

QString entryOf(const QString& folder, const QString& path) {
  return folder + QLatin1Char('/') + SoundEvents::cacheKey(path) + QStringLiteral(".json");
}

TEST(SoundEvents, WindowsKeepLabelsFromAQuarterUp) {
  struct Case {
    const char* name;
    SoundClassification in;
    std::optional<Window> out;
  };
  const Case cases[] = {
      {"0.249 dropped, 0.25 kept",
       {0.004, 1.506, {{"music", 0.249}, {"speech", 0.25}}},
       window(0.0, 1.51, {{"speech", 0.25}})},
      {"confidences rounded to two decimals",
       {0.75, 2.25, {{"noise", 0.676}, {"silence", 1.0}}},
       window(0.75, 2.25, {{"noise", 0.68}, {"silence", 1.0}})},
      {"a window with no label is not recorded",
       {1.5, 3.0, {{"music", 0.1}, {"speech", 0.2}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundEvents::Collector collector;
    collector.produced(c.in);
    if (c.out) {
      ASSERT_EQ(collector.windows.size(), 1);
      EXPECT_EQ(collector.windows[0], *c.out);
    } else {
      EXPECT_TRUE(collector.windows.isEmpty());
    }
  }
}

TEST(SoundEvents, MergeJoinsWindowsIntoEvents) {
  struct Case {
    const char* name;
    QList<Window> windows;
    QList<Event> events;
  };
  const Case cases[] = {
      {"overlapping windows make one event at the highest confidence",
       {window(0.75, 2.25, {{"music", 0.7}}), window(0, 1.5, {{"music", 0.6}})},
       {{"music", 0.7, 0, 2.25}}},
      {"below the minimum everywhere: no event",
       {window(0, 1.5, {{"music", 0.49}}), window(0.75, 2.25, {{"music", 0.49}})},
       {}},
      {"absent in a window 1.5 s after the end: the event continues",
       {window(0, 1.5, {{"music", 0.6}}), window(3.0, 4.5, {{"speech", 0.9}}),
        window(3.75, 5.25, {{"music", 0.8}})},
       {{"music", 0.8, 0, 5.25}, {"speech", 0.9, 3.0, 4.5}}},
      {"absent in a window 1.51 s after the end: a new event",
       {window(0, 1.5, {{"music", 0.6}}), window(3.01, 4.51, {{"speech", 0.9}}),
        window(3.76, 5.26, {{"music", 0.8}})},
       {{"music", 0.6, 0, 1.5}, {"speech", 0.9, 3.01, 4.51}, {"music", 0.8, 3.76, 5.26}}},
      {"equal starts are ordered by label",
       {window(0, 1.5, {{"speech", 0.9}, {"music", 0.8}, {"noise", 0.5}})},
       {{"music", 0.8, 0, 1.5}, {"noise", 0.5, 0, 1.5}, {"speech", 0.9, 0, 1.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SoundEvents::merge(c.windows, 0.5), c.events);
  }
}

TEST(SoundEvents, DominantLabelsAreLongestFirst) {
  const QList<Event> events{{"speech", 0.6, 0, 2},
                            {"music", 0.9, 0, 10},
                            {"speech", 0.8, 5, 7},
                            {"noise", 0.5, 10, 11},
                            {"silence", 1.0, 11, 14}};
  const QList<SoundEvents::Ranking> top = SoundEvents::dominantLabels(events, 6);
  ASSERT_EQ(top.size(), 4);
  EXPECT_EQ(top[0].label, "music");
  EXPECT_EQ(top[1].label, "speech");
  EXPECT_EQ(top[1].seconds, 4.0);
  EXPECT_EQ(top[1].peak, 0.8);
  EXPECT_EQ(top[2].label, "silence");
  EXPECT_EQ(top[3].label, "noise");
  EXPECT_EQ(SoundEvents::dominantLabels(events, 2).size(), 2);
}

TEST(SoundEvents, ConcurrentAsksShareOneAnalysisAndItsCache) {
  const QString folder = cacheFolder(QStringLiteral("share"));
  const QString path = oneSecond(QStringLiteral("se-share.wav"));
  std::promise<void> open;
  Script script;
  script.gate = open.get_future().share();
  const QUrl url = QUrl::fromLocalFile(path);
  QFuture<SoundEvents::Result> first =
      SoundEvents::analyzedWindowsFuture(url, script.options(folder));
  QFuture<SoundEvents::Result> second =
      SoundEvents::analyzedWindowsFuture(url, script.options(folder));
  open.set_value();
  const SoundEvents::Result a = first.result();
  const SoundEvents::Result b = second.result();
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(script.runs->load(), 1);
  EXPECT_EQ(a.windows, b.windows);
  const QList<Window> expected{window(0, 1.5, {{"music", 0.8}}),
                               window(0.75, 2.25, {{"speech", 0.6}})};
  EXPECT_EQ(*a.windows, expected);

  // The cache file holds them, and a later ask reads it.
  QFile f(entryOf(folder, path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).array().size(), 2);
  const SoundEvents::Result again =
      QCoro::waitFor(SoundEvents::analyzedWindows(url, script.options(folder)));
  EXPECT_EQ(again.windows, a.windows);
  EXPECT_EQ(script.runs->load(), 1);

  // A touched file has a new key and is analysed again.
  struct timespec later[2] = {{1800000000, 0}, {1800000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
  QCoro::waitFor(SoundEvents::analyzedWindows(url, script.options(folder)));
  EXPECT_EQ(script.runs->load(), 2);
}

TEST(SoundEvents, ACacheWithoutLabelsIsRewritten) {
  const QString folder = cacheFolder(QStringLiteral("labels"));
  const QString path = oneSecond(QStringLiteral("se-labels.wav"));
  {
    QFile f(entryOf(folder, path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([{"start":0,"end":1.5}])");
  }
  Script script;
  const SoundEvents::Result r = QCoro::waitFor(
      SoundEvents::analyzedWindows(QUrl::fromLocalFile(path), script.options(folder)));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(script.runs->load(), 1);
  QFile f(entryOf(folder, path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonArray stored = QJsonDocument::fromJson(f.readAll()).array();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_TRUE(stored[0].toObject().contains("labels"));
}

TEST(SoundEvents, FilesWithoutSoundFailAndAreNotCached) {
  const QString folder = cacheFolder(QStringLiteral("noaudio"));
  const QString video = LibraryMedia::silentVideo(QStringLiteral("se-video.mp4"), 1);
  ASSERT_FALSE(video.isEmpty());
  Script script;
  const SoundEvents::Result r = QCoro::waitFor(
      SoundEvents::analyzedWindows(QUrl::fromLocalFile(video), script.options(folder)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure.text(), "This media has no audio to listen to.");
  EXPECT_FALSE(QFile::exists(entryOf(folder, video)));
  EXPECT_TRUE(QDir(folder).isEmpty());

  const QString missing = TestSupport::sandboxRoot() + QStringLiteral("/se-missing.wav");
  const SoundEvents::Result unreadable = QCoro::waitFor(
      SoundEvents::analyzedWindows(QUrl::fromLocalFile(missing), script.options(folder)));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_TRUE(unreadable.failure.text().startsWith("Could not read the audio: "));
}

TEST(SoundEvents, TheCacheKeyCarriesTheClassifierSuffix) {
  const QString path = oneSecond(QStringLiteral("se-key.wav"));
  const CacheKey::FileStamp stamp = CacheKey::stamp(path);
  const QString text = QStringLiteral("%1|%2|%3|sn_lin1")
                           .arg(path)
                           .arg(stamp.size)
                           .arg(qint64(std::trunc(stamp.modified)));
  EXPECT_EQ(SoundEvents::cacheKey(path),
            QString::fromLatin1(
                QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

}  // namespace
