// The background indexer of attached sources: what a pass looks at and in
// which order, what a failure leaves behind, its width and pacing under
// heat, power, playback and hurry, its chat note, coverage, search, and
// that it stops with the application.

#include "Engine/Footage/SourceStore.h"
#include "Engine/Footage/VisualSearch.h"
#include "Platform/Vision/VisualSearchError.h"

#include "support/TestSupport.h"
#include "support/VisualFakes.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

using MachineState::Thermal;
using Progress = SourceIndexer::Progress;

// A card of files on disk whose length, colour and failures the test
// decides; the sampler is a stand-in that answers the file's colour at the
// grid's times.
struct CardClip {
  double seconds = 10;
  QColor colour = Qt::red;
  bool noPicture = false;
  bool modelFails = false;  // the encoder fails on it while set
};

struct IndexerCard {
  QTemporaryDir folder;
  QString name = QStringLiteral("CARD");
  QHash<QString, CardClip> clips;  // by path
  QSet<QString> placeholders;

  mutable QMutex mutex;
  QList<std::pair<QString, int>> looks;  // (name, frames) in order
  QStringList notes;
  QList<double> waits;
  int scans = 0;
  int inFlight = 0, mostInFlight = 0;
  std::atomic<bool> gate{true};  // false: looks wait until it opens

  std::atomic<int> processors{3};
  std::atomic<Thermal> thermal{Thermal::nominal};
  std::atomic<bool> lowPower{false};
  std::atomic<bool> playing{false};
  std::atomic<double> clock{1000};
  std::atomic<double> touch{0};

  MediaSource source() const {
    MediaSource s;
    s.id = QUuid::createUuid();
    s.kind = MediaSource::Kind::folder;
    s.name = name;
    s.path = folder.path();
    return s;
  }

  // A file `age` minutes old (the scan lists the newest first).
  QString add(const QString& relative, int age, CardClip clip = {}, const QByteArray& bytes = {}) {
    const QString path = QDir(folder.path()).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.isEmpty() ? ("clip " + relative.toUtf8()) : bytes);
    f.flush();  // before the time is set: the write would stamp it again
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * age),
                  QFileDevice::FileModificationTime);
    f.close();
    QMutexLocker lock(&mutex);
    clips.insert(path, clip);
    return path;
  }

  QList<std::pair<QString, int>> looksNow() const {
    QMutexLocker lock(&mutex);
    return looks;
  }
  QList<double> waitsNow() const {
    QMutexLocker lock(&mutex);
    return waits;
  }
  int mostInFlightNow() const {
    QMutexLocker lock(&mutex);
    return mostInFlight;
  }
  int inFlightNow() const {
    QMutexLocker lock(&mutex);
    return inFlight;
  }

  SourceIndexer::Services services() {
    SourceIndexer::Services s;
    s.scan = [this](const MediaSource& source) {
      QList<MediaSources::File> files = MediaSources::scan(source);
      QMutexLocker lock(&mutex);
      ++scans;
      for (MediaSources::File& f : files) f.isPlaceholder = placeholders.contains(f.path);
      return files;
    };
    s.look = [this](const QString& path, int frames, const CancelFlag& stop) {
      CardClip clip;
      {
        QMutexLocker lock(&mutex);
        looks.append({QFileInfo(path).fileName(), frames});
        clip = clips.value(path);
        mostInFlight = std::max(mostInFlight, ++inFlight);
      }
      while (!gate.load() && !stop.isCancelled()) QThread::msleep(2);
      {
        QMutexLocker lock(&mutex);
        --inFlight;
      }
      if (clip.noPicture) throw VisualSearchError::noPicture();
      if (clip.modelFails) throw VisualSearchError::model(QStringLiteral("the encoder stalled"));
      SourceLook::Looked out;
      const SourceLook::Grid grid = SourceLook::grid(clip.seconds, frames);
      const std::vector<float> v =
          VisualFakes::unit(clip.colour.redF(), clip.colour.greenF(), clip.colour.blueF());
      for (double t : grid.times) {
        out.times.push_back(float(t));
        out.vectors.insert(out.vectors.end(), v.begin(), v.end());
      }
      out.duration = clip.seconds;
      out.interval = grid.interval;
      return out;
    };
    s.embedText = &VisualFakes::embedText;
    s.isInstalled = [] { return true; };
    s.install = [] {};
    s.machine.thermal = [this] { return thermal.load(); };
    s.machine.lowPower = [this] { return lowPower.load(); };
    s.processors = [this] { return processors.load(); };
    s.playing = [this] { return playing.load(); };
    s.lastTouch = [this] { return touch.load(); };
    s.now = [this] { return clock.load(); };
    s.note = [this](QString line) {
      QMutexLocker lock(&mutex);
      notes.append(line);
    };
    s.wait = [this](double seconds) {
      {
        QMutexLocker lock(&mutex);
        waits.append(seconds);
      }
      QThread::msleep(2);
    };
    return s;
  }
};

bool indexerIdle(const SourceIndexer& indexer) {
  return !indexer.isRunning() && !indexer.isWorking();
}

// Ensures the source and waits for the drain it starts to end.
void sweepCard(SourceIndexer& indexer, const MediaSource& source) {
  int ended = 0;
  const QMetaObject::Connection c = QObject::connect(
      &indexer, &SourceIndexer::isRunningChanged, [&](bool running) { ended += running ? 0 : 1; });
  indexer.ensure({source});
  EXPECT_TRUE(TestSupport::waitUntil([&] { return ended > 0 && indexerIdle(indexer); }, 120000));
  QObject::disconnect(c);
}

TEST(SourceIndexer, PassesLookAtDownloadedVideosCoarselyThenDenselyNewestFirst) {
  IndexerCard card;
  card.add("old.mov", 30, {10, Qt::blue});
  card.add("new.mp4", 1, {240, Qt::red});
  card.add("still.jpg", 2);
  card.add("sound.wav", 3);
  const QString cloud = card.add("cloud.mkv", 4);
  card.placeholders.insert(cloud);
  // A copy elsewhere on the card (same name, size and bytes): its frames
  // come from the store, nothing is sampled.
  const QByteArray bytes = "the same clip";
  const QString original = card.add("A001.mov", 10, {}, bytes);
  card.add("backup/A001.mov", 20, {}, bytes);
  SourceIndexer indexer(card.services());
  const MediaSource source = card.source();

  sweepCard(indexer, source);
  using Look = std::pair<QString, int>;
  // The 10 s clips' coarse frames (1.25 s apart) already make them complete
  // at the dense level; the 240 s clip is sampled again.
  EXPECT_EQ(card.looksNow(),
            (QList<Look>{{"new.mp4", 8}, {"A001.mov", 8}, {"old.mov", 8}, {"new.mp4", 48}}));
  EXPECT_EQ(indexer.progress().value(source.path), (Progress{.done = 4, .dense = 4, .total = 4}));
  EXPECT_EQ(indexer.epoch(), 5);  // 4 coarse (one of them copied), 1 dense
  EXPECT_EQ(indexer.coverage({source}), (SourceIndexer::Coverage{4, 4}));
  SourceStore& store = SourceStore::store(source.path);
  const auto copy = store.record(QDir(source.path).filePath("backup/A001.mov"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->times, store.record(original)->times);
  EXPECT_EQ(indexer.files(source).size(), 7);

  // Nothing changed: a pass costs a scan and no sampling.
  card.looks.clear();
  sweepCard(indexer, source);
  EXPECT_TRUE(card.looksNow().isEmpty());
  EXPECT_EQ(indexer.epoch(), 5);
  // A changed file and a downloaded one are looked at again.
  card.placeholders.clear();
  card.add("old.mov", 0, {10, Qt::blue}, "a longer edit of the old clip");
  sweepCard(indexer, source);
  EXPECT_EQ(card.looksNow(), (QList<Look>{{"old.mov", 8}, {"cloud.mkv", 8}}));
  EXPECT_EQ(indexer.progress().value(source.path), (Progress{.done = 5, .dense = 5, .total = 5}));

  // The search ranks the stores' frames; a source whose folder is gone
  // adds nothing.
  MediaSource gone = source;
  gone.path = source.path + QStringLiteral("-gone");
  const QList<VisualSearch::Hit> hits =
      SourceIndexer::searchWith("blue", {gone, source}, 12, 2, &VisualFakes::embedText);
  ASSERT_FALSE(hits.isEmpty());
  EXPECT_EQ(hits.front().url, QUrl::fromLocalFile(QDir(source.path).filePath("old.mov")));
  for (const VisualSearch::Hit& h : hits) EXPECT_GT(h.score, 0.9f);
}

TEST(SourceIndexer, OnlyAFileWithNoPictureIsRecordedEmpty) {
  IndexerCard card;
  const QString broken = card.add("broken.mov", 1, {10, Qt::red, true});
  const QString flaky = card.add("flaky.mov", 2, {10, Qt::green, false, true});
  const QString good = card.add("good.mov", 3, {10, Qt::red});
  SourceIndexer indexer(card.services());
  const MediaSource source = card.source();
  QList<int> epochs;
  QObject::connect(&indexer, &SourceIndexer::epochChanged, [&](int e) { epochs.append(e); });

  sweepCard(indexer, source);
  SourceStore& store = SourceStore::store(source.path);
  const auto empty = store.record(broken);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->times.empty());
  // The encoder's failure leaves no record: the dense pass of the same
  // drain tried it again, and failed again.
  EXPECT_FALSE(store.record(flaky));
  EXPECT_EQ(indexer.progress().value(source.path),
            (Progress{.done = 2, .dense = 2, .total = 3, .skipped = 1}));
  EXPECT_EQ(epochs, (QList<int>{1}));  // good.mov; failures bump nothing
  EXPECT_EQ(indexer.coverage({source}), (SourceIndexer::Coverage{3, 3}));

  // The encoder recovered: the next pass samples flaky.mov, never broken.mov.
  {
    QMutexLocker lock(&card.mutex);
    card.clips[flaky].modelFails = false;
    card.looks.clear();
  }
  sweepCard(indexer, source);
  using Look = std::pair<QString, int>;
  EXPECT_EQ(card.looksNow(), (QList<Look>{{"flaky.mov", 8}}));
  ASSERT_TRUE(store.record(flaky));
  EXPECT_FALSE(store.record(flaky)->times.empty());
  EXPECT_EQ(indexer.progress().value(source.path), (Progress{.done = 3, .dense = 3, .total = 3}));
}

TEST(SourceIndexer, ACoarsePassOfTwentyFilesTellsTheChat) {
  for (const int count : {19, 20}) {
    SCOPED_TRACE(count);
    IndexerCard card;
    // Every file fails: the note counts the files queued, not those found.
    for (int i = 0; i < count; ++i)
      card.add(QStringLiteral("c%1.mov").arg(i), i, {10, Qt::red, true});
    SourceIndexer indexer(card.services());
    sweepCard(indexer, card.source());
    EXPECT_EQ(indexer.progress().value(card.source().path),
              (Progress{.done = count, .dense = count, .total = count}));
    QStringList expected;
    if (count == 20)
      expected << QStringLiteral(
          "looked through 20 clips on CARD — find_moments can search them now");
    EXPECT_EQ(card.notes, expected);
  }
}

TEST(SourceIndexer, QueuesOnlyFoldersThatExistAndEachOnce) {
  IndexerCard card;
  SourceIndexer indexer(card.services());
  MediaSource missing = card.source();
  missing.path += QStringLiteral("/not-here");
  indexer.ensure({missing});
  EXPECT_TRUE(TestSupport::staysFalse([&] { return indexer.isWorking(); }, 200));
  EXPECT_EQ(card.scans, 0);
  EXPECT_FALSE(indexer.isRunning());

  // Queued three times while the first pass is held: two coarse passes
  // (the one running, one more), then a dense pass of each.
  card.add("a.mov", 1);
  card.add("b.mov", 2);
  card.gate = false;
  const MediaSource source = card.source();
  indexer.ensure({source});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card.inFlightNow() == 1; }));
  indexer.ensure({source, source});
  indexer.ensure({source});
  card.gate = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return indexerIdle(indexer); }, 120000));
  EXPECT_EQ(card.scans, 4);
  // The repeated coarse pass only sampled what the first had not yet done.
  using Look = std::pair<QString, int>;
  EXPECT_EQ(card.looksNow(), (QList<Look>{{"a.mov", 8}, {"b.mov", 8}}));
}

TEST(SourceIndexer, ASourceWithoutAPassSinceLaunchCountsWhatItsStoreHolds) {
  IndexerCard card;
  const QString kept = card.add("a.mov", 1);
  card.add("b.mov", 2);
  const QString edited = card.add("c.mov", 3);
  const MediaSource source = card.source();
  // Indexed in an earlier run: the store holds a.mov, unchanged since, and
  // c.mov, edited since.
  SourceStore& store = SourceStore::store(source.path);
  for (const QString& path : {kept, edited})
    ASSERT_TRUE(store.append(path, 10, 1.25, std::vector<float>(8, 0.5f),
                             std::vector<float>(8 * VisualFileIndex::kDimension, 0.0f)));
  card.add("c.mov", 0, {}, "a longer edit of c");
  SourceIndexer indexer(card.services());
  EXPECT_TRUE(indexer.progress().isEmpty());
  EXPECT_EQ(indexer.coverage({source}), (SourceIndexer::Coverage{1, 3}));
  EXPECT_EQ(indexer.files(source).size(), 3);
  sweepCard(indexer, source);
  EXPECT_EQ(indexer.coverage({source}), (SourceIndexer::Coverage{3, 3}));
}

TEST(SourceIndexer, WidthFromProcessorsHeatPowerAndHurry) {
  IndexerCard card;
  SourceIndexer indexer(card.services());
  struct Case {
    int processors;
    Thermal thermal;
    bool lowPower;
    int width, hurried;
  };
  const Case cases[] = {
      {1, Thermal::nominal, false, 1, 2},  {5, Thermal::nominal, false, 1, 2},
      {6, Thermal::nominal, false, 2, 4},  {8, Thermal::nominal, false, 2, 4},
      {9, Thermal::nominal, false, 3, 6},  {11, Thermal::nominal, false, 3, 6},
      {12, Thermal::nominal, false, 4, 8}, {64, Thermal::nominal, false, 4, 8},
      {64, Thermal::serious, false, 1, 1}, {64, Thermal::critical, false, 1, 1},
      {64, Thermal::nominal, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processors);
    card.processors = c.processors;
    card.thermal = c.thermal;
    card.lowPower = c.lowPower;
    EXPECT_EQ(indexer.width(false), c.width);
    EXPECT_EQ(indexer.width(true), c.hurried);
  }
}

TEST(SourceIndexer, APassThatIsHurriedWhileItRunsStartsMoreWorkers) {
  IndexerCard card;
  card.processors = 12;
  for (int i = 0; i < 30; ++i) card.add(QStringLiteral("c%1.mov").arg(i), i);
  card.gate = false;
  SourceIndexer indexer(card.services());
  indexer.ensure({card.source()});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card.inFlightNow() == 4; }));
  EXPECT_TRUE(TestSupport::staysFalse([&] { return card.mostInFlightNow() > 4; }, 200));
  indexer.hurry(120);
  EXPECT_TRUE(indexer.isHurried());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card.inFlightNow() == 8; }));
  // No longer hurried: the eight started keep going, none more start.
  card.clock = card.clock + 121;
  EXPECT_FALSE(indexer.isHurried());
  card.gate = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return indexerIdle(indexer); }, 120000));
  EXPECT_EQ(card.mostInFlightNow(), 8);
  EXPECT_EQ(card.looksNow().size(), 30);
}

TEST(SourceIndexer, WorkersYieldToPlaybackTouchesHeatAndPower) {
  // Each row: the state while one file waits, whether it is hurried (for
  // 120 s) and the wait it takes; then the state is cleared and the file
  // must be looked at.
  struct Case {
    const char* name;
    bool hurried;
    bool playing;
    double touchedAgo;
    Thermal thermal;
    bool lowPower;
    double wait;  // 0: goes at once
  };
  const Case cases[] = {
      {"touched 1 s ago", false, false, 1, Thermal::nominal, false, 0.3},
      {"touched 1 s ago, hurried", true, false, 1, Thermal::nominal, false, 0},
      {"touched 2 s ago", false, false, 2, Thermal::nominal, false, 0},
      {"playing, hurried", true, true, 100, Thermal::nominal, false, 0.3},
      {"serious", false, false, 100, Thermal::serious, false, 5},
      {"serious, hurried", true, false, 100, Thermal::serious, false, 0},
      {"critical, hurried", true, false, 100, Thermal::critical, false, 5},
      {"low power", false, false, 100, Thermal::nominal, true, 5},
      {"low power, hurried", true, false, 100, Thermal::nominal, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexerCard card;
    card.add("a.mov", 1);
    card.playing = c.playing;
    card.touch = card.clock - c.touchedAgo;
    card.thermal = c.thermal;
    card.lowPower = c.lowPower;
    SourceIndexer indexer(card.services());
    if (c.hurried) indexer.hurry(120);
    indexer.ensure({card.source()});
    if (c.wait == 0) {
      ASSERT_TRUE(TestSupport::waitUntil([&] { return !card.looksNow().isEmpty(); }));
      EXPECT_FALSE(card.waitsNow().contains(0.3));
      EXPECT_FALSE(card.waitsNow().contains(5.0));
    } else {
      ASSERT_TRUE(TestSupport::waitUntil([&] { return card.waitsNow().count(c.wait) >= 3; }));
      EXPECT_TRUE(card.looksNow().isEmpty());
      card.playing = false;
      card.thermal = Thermal::nominal;
      card.lowPower = false;
      card.touch = 0;
      ASSERT_TRUE(TestSupport::waitUntil([&] { return !card.looksNow().isEmpty(); }));
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return indexerIdle(indexer); }, 120000));
  }
}

TEST(SourceIndexer, AFailedInstallDropsTheQueueAndTheNextEnsureTriesAgain) {
  IndexerCard card;
  card.add("a.mov", 1);
  SourceIndexer::Services services = card.services();
  std::atomic<bool> installed{false};
  std::atomic<int> installs{0};
  services.isInstalled = [&] { return installed.load(); };
  services.install = [&] {
    if (++installs == 1) throw VisualSearchError::downloadFailed(QStringLiteral("models.zip"));
    installed = true;
  };
  SourceIndexer indexer(services);
  sweepCard(indexer, card.source());
  EXPECT_EQ(installs, 1);
  EXPECT_TRUE(card.looksNow().isEmpty());
  sweepCard(indexer, card.source());
  EXPECT_EQ(installs, 2);
  EXPECT_EQ(card.looksNow().size(), 1);
}

// The shared indexer's worker, held inside a file, has stopped once the
// application object is gone: run in a child of this binary, whose last
// post routine (registered before the indexer's own) looks.
TEST(SourceIndexer, TheSharedWorkersStopWithTheApplication) {
  if (qEnvironmentVariableIsSet("QOR_SOURCE_INDEX_CHILD")) {
    qAddPostRoutine([] {
      std::printf("source index workers %s\n",
                  SourceIndexer::shared().isWorking() ? "still running" : "stopped");
      std::fflush(stdout);
    });
    static IndexerCard card;
    card.add("a.mov", 1);
    card.gate = false;  // the look runs until the indexer stops
    SourceIndexer::prepareShared(card.services());
    SourceIndexer::shared().ensure({card.source()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card.inFlightNow() == 1; }));
    EXPECT_TRUE(SourceIndexer::shared().isWorking());
    return;
  }
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments(
      {QStringLiteral("--gtest_filter=SourceIndexer.TheSharedWorkersStopWithTheApplication")});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QOR_SOURCE_INDEX_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.start();
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("source index workers stopped"))) << out.toStdString();
}

}  // namespace
