// The background picture index: what it queues, what a build writes, how it
// yields to playback, installs the models, mends damaged sidecars and stops
// with the application.

#include "Engine/Footage/VisualIndex.h"
#include "Platform/Vision/VisualSearchError.h"

#include "support/TestSupport.h"
#include "support/VisualFakes.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

using Status = VisualIndex::Status;

// One frame request as the fake decoder saw it.
struct Request {
  QString file;
  double seconds = 0;
  double tolerance = 0;
  QSize box;
  double clock = 0;  // the scripted clock when it was asked
};

// Files on disk whose length, picture and colour the test decides; the
// decoder answers solid frames of the file's colour.
struct World {
  QTemporaryDir folder;
  QTemporaryDir sidecars;
  struct File {
    VisualIndex::Probe probe;
    QColor colour = Qt::red;
    bool decodes = true;
  };
  QHash<QString, File> files;
  mutable QMutex mutex;
  QList<QString> probed;  // paths, in build order
  QList<Request> requests;
  QList<int> batches;
  std::atomic<double> clock{100};

  QUrl add(const QString& name, double seconds, QColor colour = Qt::red, bool hasVideo = true) {
    const QString path = folder.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("movie");
    files.insert(path, File{{seconds, hasVideo}, colour, true});
    return QUrl::fromLocalFile(path);
  }

  class Frames : public VisualIndex::Frames {
   public:
    Frames(World& w, QString path) : w_(w), path_(std::move(path)) {}
    QImage frame(double seconds, double tolerance, QSize box) override {
      QMutexLocker lock(&w_.mutex);
      w_.requests.append({path_, seconds, tolerance, box, w_.clock.load()});
      const File& f = w_.files[path_];
      return f.decodes ? VisualFakes::solid(f.colour) : QImage();
    }

   private:
    World& w_;
    QString path_;
  };

  VisualIndex::Services services() {
    VisualIndex::Services s;
    s.isInstalled = [] { return true; };
    s.downloadProgress = [] { return std::optional<double>(); };
    s.install = [] {};
    s.warm = [] {};
    s.embed = [this](const QList<QImage>& images) {
      QMutexLocker lock(&mutex);
      batches.append(int(images.size()));
      return VisualFakes::embedImages(images);
    };
    s.probe = [this](const QString& path) {
      QMutexLocker lock(&mutex);
      probed.append(path);
      return files.value(path).probe;
    };
    s.open = [this](const QString& path, CancelFlag) -> std::unique_ptr<VisualIndex::Frames> {
      return std::make_unique<Frames>(*this, path);
    };
    s.directory = sidecars.path();
    s.progressInterval = std::chrono::milliseconds(10);
    return s;
  }

  QList<QString> probedNow() {
    QMutexLocker lock(&mutex);
    return probed;
  }
  QList<Request> requestsNow() {
    QMutexLocker lock(&mutex);
    return requests;
  }
};

// Records every status the index publishes.
struct Statuses {
  QList<Status> seen;
  explicit Statuses(VisualIndex& index) {
    QObject::connect(&index, &VisualIndex::statusChanged, &index,
                     [this, &index] { seen.append(index.status()); });
  }
};

bool settled(const VisualIndex& index, int epoch) {
  return index.epoch() >= epoch && !index.isWorking() && index.status() == Status::idle();
}

TEST(VisualIndex, BuildsASidecarOfEveryPlannedFrameInBatchesOf16) {
  World w;
  const QUrl minute = w.add("minute.mov", 60, Qt::blue);
  VisualIndex index(w.services());
  Statuses statuses(index);
  index.enqueue({minute});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(index, 1); }));
  EXPECT_EQ(index.epoch(), 1);
  EXPECT_EQ(statuses.seen, (QList<Status>{Status::indexing(1), Status::idle()}));

  const QList<Request> requests = w.requestsNow();
  ASSERT_EQ(requests.size(), 120);
  EXPECT_NEAR(requests[0].seconds, 0.2, 1e-9);
  EXPECT_NEAR(requests[119].seconds, 59.7, 1e-6);
  EXPECT_NEAR(requests[0].tolerance, 0.5 / 3, 1e-12);
  EXPECT_EQ(requests[0].box, QSize(320, 320));
  EXPECT_EQ(w.batches, (QList<int>{16, 16, 16, 16, 16, 16, 16, 8}));

  EXPECT_EQ(QFileInfo(index.sidecarPath(minute)).size(), 24 + 1540 * 120);
  const auto read = index.index(minute);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->count(), 120);
  EXPECT_FLOAT_EQ(read->times[1], 0.7f);
  EXPECT_EQ(read->interval, 0.5f);
  EXPECT_EQ(read->duration, 60.0f);
  EXPECT_NEAR(read->vectors[2], 1.0, 1e-3);  // blue on the third axis
  EXPECT_EQ(index.index(minute), read);      // from memory the second time
}

TEST(VisualIndex, AnEmbeddingErrorMidFileWritesNoSidecar) {
  World w;
  const QUrl minute = w.add("minute.mov", 60, Qt::blue);
  VisualIndex::Services services = w.services();
  services.embed = [&w](const QList<QImage>& images) {
    QMutexLocker lock(&w.mutex);
    w.batches.append(int(images.size()));
    if (w.batches.size() == 3) throw VisualSearchError::model(QStringLiteral("no image embedding"));
    return VisualFakes::embedImages(images);
  };
  VisualIndex index(services);
  index.enqueue({minute});
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return !index.isWorking() && index.status() == Status::idle(); }));
  EXPECT_EQ(index.epoch(), 0);
  EXPECT_FALSE(QFileInfo::exists(index.sidecarPath(minute)));
  QMutexLocker lock(&w.mutex);
  // No batch is handed over after the one that failed.
  EXPECT_EQ(w.batches.size(), 3);
}

TEST(VisualIndex, AFileWithNothingToIndexIsMarkedDoneAndNotQueuedAgain) {
  World w;
  const QUrl blink = w.add("blink.mov", 0.05);
  const QUrl sound = w.add("sound.m4a", 30, Qt::red, false);
  const QUrl black = w.add("undecodable.mov", 30);
  w.files[black.toLocalFile()].decodes = false;
  VisualIndex index(w.services());
  index.enqueue({blink, sound, black});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(index, 3); }));
  EXPECT_EQ(index.epoch(), 3);
  for (const QUrl& url : {blink, sound, black}) {
    SCOPED_TRACE(url.fileName().toStdString());
    EXPECT_EQ(QFileInfo(index.sidecarPath(url)).size(), 24);  // a sidecar of no frames
    EXPECT_FALSE(index.index(url));
  }
  index.enqueue({blink, sound, black});
  EXPECT_FALSE(index.isWorking());
  EXPECT_EQ(w.probedNow().size(), 3);
  TestSupport::pump(50);
  EXPECT_EQ(index.epoch(), 3);
}

// Holds the worker in its model install until released.
struct HeldInstall {
  QSemaphore entered, release;
  std::atomic<bool> installed{false};
  void attach(VisualIndex::Services& s) {
    s.isInstalled = [this] { return installed.load(); };
    s.install = [this] {
      entered.release();
      release.acquire();
      installed = true;
    };
  }
};

TEST(VisualIndex, QueuesEachFileOnceClipsFirstThenLibraryVideos) {
  World w;
  const QUrl late = w.add("late.mov", 10);
  const QUrl early = w.add("early.mov", 10);
  const QUrl tie = w.add("tie.mov", 10);
  const QUrl libraryOnly = w.add("library.mov", 10);
  const QUrl still = w.add("still.png", 0);
  const QUrl voice = w.add("voice.wav", 10, Qt::red, false);
  VisualIndex::Services services = w.services();
  HeldInstall held;
  held.attach(services);
  VisualIndex index(services);

  ProjectState state;
  VideoClip a, b, c, d;
  a.sourceURL = late;
  a.timelineStart = 20;
  b.sourceURL = early;
  b.timelineStart = 0;
  c.sourceURL = tie;
  c.timelineStart = 20;  // after `late`, which comes first in the list
  d.sourceURL = early;   // a second clip of one file
  d.timelineStart = 40;
  state.clips = {a, b, c, d};
  MediaAsset lib, img, snd, clipAsset;
  lib.url = libraryOnly;
  img.url = still;
  img.isImage = true;
  snd.url = voice;
  snd.hasVideo = false;
  clipAsset.url = early;  // also in the library: queued once
  state.library = {clipAsset, img, snd, lib};
  index.ensure(state);
  ASSERT_TRUE(held.entered.tryAcquire(1, TestSupport::hangGuardMs()));
  // While the first file waits: the same files again, and one twice.
  index.ensure(state);
  index.enqueue({libraryOnly, libraryOnly});
  held.release.release();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(index, 4); }));
  EXPECT_EQ(w.probedNow(), (QList<QString>{early.toLocalFile(), late.toLocalFile(),
                                           tie.toLocalFile(), libraryOnly.toLocalFile()}));
  EXPECT_EQ(index.epoch(), 4);
}

TEST(VisualIndex, AFailedInstallDropsTheQueueUntilSomethingIsQueuedAgain) {
  World w;
  const QUrl one = w.add("one.mov", 10);
  const QUrl two = w.add("two.mov", 10);
  VisualIndex::Services services = w.services();
  std::atomic<int> installs{0};
  services.isInstalled = [] { return false; };
  services.install = [&] {
    ++installs;
    throw VisualSearchError::downloadFailed(QStringLiteral("ImageEncoder.pt.zip"));
  };
  VisualIndex index(services);
  Statuses statuses(index);
  index.enqueue({one, two});
  const Status failed = Status::failed(QStringLiteral("Could not download ImageEncoder.pt.zip."));
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return !index.isWorking() && index.status() == failed; }));
  EXPECT_TRUE(w.probedNow().isEmpty());
  EXPECT_EQ(index.epoch(), 0);
  EXPECT_EQ(statuses.seen, (QList<Status>{Status::installing(0), failed}));

  // The dropped files are taken again by the next call, which installs anew.
  index.enqueue({two});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !index.isWorking() && installs == 2; }));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return statuses.seen.size() == 4; }));
  EXPECT_EQ(statuses.seen.mid(2), (QList<Status>{Status::installing(0), failed}));
}

TEST(VisualIndex, PublishesTheDownloadWhileInstalling) {
  World w;
  const QUrl one = w.add("one.mov", 10);
  VisualIndex::Services services = w.services();
  HeldInstall held;
  held.attach(services);
  services.downloadProgress = [] { return std::optional<double>(0.25); };
  VisualIndex index(services);
  index.enqueue({one});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return index.status() == Status::installing(0.25); }));
  held.release.release();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(index, 1); }));
  // The poller stopped with the install: nothing overwrites the idle state.
  EXPECT_TRUE(TestSupport::staysFalse([&] { return !(index.status() == Status::idle()); }, 60));
}

TEST(VisualIndex, RequestsNoFrameWhilePlayingNorSoonAfterATouch) {
  World w;
  const QUrl clip = w.add("clip.mov", 2);
  VisualIndex::Services services = w.services();
  // Playback runs until the scripted clock reaches 110, when the user
  // pauses (a touch); each sleep of the worker advances the clock a step.
  services.yield.busy = [&] { return w.clock.load() < 110; };
  services.yield.busySince = [] { return 100.0; };
  services.yield.now = [&] { return w.clock.load(); };
  services.yield.longest = PlaybackYield::kForever;
  services.yield.lastTouch = [&] { return w.clock.load() < 110 ? 100.0 : 110.0; };
  services.yield.touchQuiet = VisualIndex::kTouchQuiet;
  std::atomic<int> sleeps{0};
  services.yield.sleep = [&](std::chrono::milliseconds step) {
    EXPECT_EQ(step.count(), 300);
    ++sleeps;
    w.clock = w.clock.load() + 0.3;
  };
  VisualIndex index(services);
  index.enqueue({clip});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(index, 1); }));
  const QList<Request> requests = w.requestsNow();
  ASSERT_EQ(requests.size(), 4);  // 0.2, 0.7, 1.2, 1.7
  EXPECT_GE(requests[0].clock, 111.5);
  EXPECT_LT(requests[0].clock, 111.5 + 0.3 + 1e-9);
  EXPECT_GE(sleeps.load(), int((111.5 - 100) / 0.3));
}

void writeWord(const QString& path, int offset, quint32 value) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  qToLittleEndian(value, bytes.data() + offset);
  f.seek(0);
  f.write(bytes);
}

TEST(VisualIndex, ADamagedSidecarIsSetAsideAndItsFileBuiltAgain) {
  struct Case {
    const char* name;
    int offset;
    quint32 value;
  };
  const Case cases[] = {
      {"version 2", 4, 2}, {"dimension 512", 8, 512}, {"a huge count", 12, 4000000000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    const QUrl clip = w.add("clip.mov", 2, Qt::green);
    VisualIndex index(w.services());
    index.enqueue({clip});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(index, 1); }));
    const QString sidecar = index.sidecarPath(clip);
    writeWord(sidecar, c.offset, c.value);

    EXPECT_FALSE(index.index(clip));
    EXPECT_TRUE(QFile::exists(sidecar + ".damaged"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(index, 2); }));
    EXPECT_EQ(w.probedNow().size(), 2);
    const auto mended = index.index(clip);
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->count(), 4);
  }
}

TEST(VisualIndex, TheMemoryCacheEmptiesAtThe66thFile) {
  World w;
  VisualIndex index(w.services());
  VisualFileIndex one;
  one.interval = 0.5f;
  one.duration = 1;
  one.times = {0.2f};
  one.vectors = VisualFakes::unit(1, 0, 0);
  QList<QUrl> urls;
  for (int i = 0; i < 66; ++i) {
    urls.append(w.add(QStringLiteral("f%1.mov").arg(i), 1));
    ASSERT_FALSE(VisualIndexFile::write(one, index.sidecarPath(urls.last())));
  }
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(index.index(urls[i]));
  EXPECT_EQ(index.cached(), 65);
  ASSERT_TRUE(index.index(urls[65]));
  EXPECT_EQ(index.cached(), 1);
}

// The shared index's worker, still busy with a file, has stopped once the
// application object is gone: run in a child of this binary, whose last
// post routine (registered before the index's own) looks.
TEST(VisualIndex, TheSharedWorkerStopsWithTheApplication) {
  if (qEnvironmentVariableIsSet("QOR_VISUAL_INDEX_CHILD")) {
    qAddPostRoutine([] {
      std::printf("visual index worker %s\n",
                  VisualIndex::shared().isWorking() ? "still running" : "stopped");
      std::fflush(stdout);
    });
    static World w;
    const QUrl longFile = w.add("long.mov", 3600);
    VisualIndex::Services services = w.services();
    const auto open = services.open;
    // A slow decoder: an hour of frames would take a minute.
    services.open = [open](const QString& path, CancelFlag stop) {
      struct Slow : VisualIndex::Frames {
        std::unique_ptr<VisualIndex::Frames> inner;
        QImage frame(double seconds, double tolerance, QSize box) override {
          QThread::msleep(50);
          return inner->frame(seconds, tolerance, box);
        }
      };
      auto slow = std::make_unique<Slow>();
      slow->inner = open(path, std::move(stop));
      return std::unique_ptr<VisualIndex::Frames>(std::move(slow));
    };
    VisualIndex::prepareShared(services);
    VisualIndex::shared().enqueue({longFile});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !w.requestsNow().isEmpty(); }));
    EXPECT_TRUE(VisualIndex::shared().isWorking());
    SUCCEED();
    return;
  }
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments(
      {QStringLiteral("--gtest_filter=VisualIndex.TheSharedWorkerStopsWithTheApplication")});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QOR_VISUAL_INDEX_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start();
  ASSERT_TRUE(child.waitForFinished(TestSupport::hangGuardMs()));
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("visual index worker stopped")) << output.toStdString();
}

}  // namespace
