// The import pipeline over fake probes: mode by batch size, order by the
// batch whatever order probes finish in, the probe cap, the undo steps, the
// placement rules and the background work it asks for.

#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "support/TestSupport.h"

#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using MediaImport::Placement;

struct FakeFile {
  double duration = 5;
  bool video = true;
  bool audio = false;
  bool image = false;
  qint64 width = 1920, height = 1080;
  int delayMs = 0;
  bool readable = true;
};

// A folder of empty files and a prepare() that answers from a table.
class Batch {
 public:
  // Transcript warming outlives the import: a fetch still sleeping would
  // resume into a gone batch.
  ~Batch() {
    TestSupport::waitUntil([this] { return warming == 0; }, 60000);
  }

  QUrl add(const QString& name, FakeFile f) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    files_.insert(path, f);
    urls_.append(QUrl::fromLocalFile(path));
    return urls_.last();
  }
  const QList<QUrl>& urls() const { return urls_; }
  int maxRunning() const { return maxRunning_; }

  MediaImport::Services services() {
    MediaImport::Services s;
    s.prepare = [this](int index, QUrl url) -> MediaResult<MediaImport::Prepared> {
      const FakeFile f = files_.value(url.toLocalFile());
      const int now = ++running_;
      int seen = maxRunning_;
      while (now > seen && !maxRunning_.compare_exchange_weak(seen, now)) {
      }
      QThread::msleep(f.delayMs);
      --running_;
      if (!f.readable)
        return MediaError{MediaErrorKind::NotMedia,
                          QFileInfo(url.toLocalFile()).fileName() + QStringLiteral(" is damaged.")};
      MediaAsset a;
      a.url = url;
      a.name = QFileInfo(url.toLocalFile()).completeBaseName();
      a.duration = f.image ? 0 : f.duration;
      a.hasVideo = f.video && !f.image;
      a.hasAudio = f.audio && !f.image;
      a.isImage = f.image;
      if (a.hasVideo) {
        a.width = f.width;
        a.height = f.height;
      }
      return MediaImport::Prepared{.index = index, .media = a};
    };
    s.capture = [this](QString event, QVariantMap props) {
      events.append({event, props.value("count").toInt()});
    };
    s.fetchTranscript = [this](QUrl url) -> QCoro::Task<void> {
      warmed.append(QFileInfo(url.toLocalFile()).fileName());
      ++warming;
      maxWarming = std::max(maxWarming, warming);
      co_await QCoro::sleepFor(30ms);
      --warming;
      ++warmedDone;
    };
    s.autoIndex = [this](QList<MediaAsset> assets) { indexed.append(assets.size()); };
    return s;
  }

  QList<QPair<QString, int>> events;
  QStringList warmed;
  int warming = 0, maxWarming = 0, warmedDone = 0;
  QList<int> indexed;

 private:
  QTemporaryDir dir_;
  QHash<QString, FakeFile> files_;
  QList<QUrl> urls_;
  std::atomic<int> running_{0};
  std::atomic<int> maxRunning_{0};
};

MediaScan::Report run(Batch& b, ProjectStore& store, std::optional<Placement> placement,
                      QList<QUrl> urls = {}) {
  return QCoro::waitFor(
      MediaImport::importFiles(urls.isEmpty() ? b.urls() : urls, store, placement, b.services()));
}

TEST(MediaImport, TenFilesArePlacedElevenGoToTheLibrary) {
  for (const int n : {10, 11}) {
    SCOPED_TRACE(n);
    Batch b;
    for (int i = 0; i < n; ++i) b.add(QStringLiteral("c%1.mp4").arg(i), {});
    ProjectStore store;
    const auto report = run(b, store, std::nullopt);
    EXPECT_EQ(report.imported, n);
    EXPECT_EQ(report.placedOnTimeline, n == 10);
    EXPECT_EQ(store.state().library.size(), n);
    EXPECT_EQ(store.state().clips.size(), n == 10 ? 10 : 0);
    EXPECT_EQ(b.indexed, n == 10 ? QList<int>{} : QList<int>{11});
    EXPECT_EQ(b.events, (QList<QPair<QString, int>>{{"media_imported", n}}));
  }
}

TEST(MediaImport, UnreadableFilesStillCountForTheMode) {
  Batch b;
  for (int i = 0; i < 12; ++i) {
    FakeFile f;
    f.readable = i % 4 != 0;
    b.add(QStringLiteral("c%1.mp4").arg(i), f);
  }
  ProjectStore store;
  const auto report = run(b, store, std::nullopt);
  EXPECT_EQ(report.imported, 9);
  EXPECT_EQ(report.unreadable, 3);
  EXPECT_FALSE(report.placedOnTimeline);
  EXPECT_TRUE(store.state().clips.isEmpty());
  EXPECT_TRUE(b.indexed.isEmpty());  // only 9 were readable
  // Each refused file by name and reason, in the batch's order whichever
  // probe ended first.
  EXPECT_EQ(report.refusals,
            QStringList({"c0.mp4 is damaged.", "c4.mp4 is damaged.", "c8.mp4 is damaged."}));
  EXPECT_EQ(report.message(),
            "Imported 9; 3 files couldn't be read. c0.mp4 is damaged. c4.mp4 is damaged. c8.mp4 is "
            "damaged.");
}

TEST(MediaImport, NothingReadableOrNothingFoundLeavesTheDocument) {
  Batch b;
  for (int i = 0; i < 3; ++i) b.add(QStringLiteral("c%1.mp4").arg(i), {.readable = false});
  ProjectStore store;
  const auto report = run(b, store, std::nullopt);
  EXPECT_EQ(report.imported, 0);
  EXPECT_EQ(report.unreadable, 3);
  EXPECT_TRUE(store.undoStack().isEmpty());
  EXPECT_EQ(b.events.size(), 1);
  EXPECT_TRUE(b.warmed.isEmpty());

  QTemporaryDir empty;
  Batch none;
  const auto nothing = run(none, store, std::nullopt, {QUrl::fromLocalFile(empty.path())});
  EXPECT_EQ(nothing.folders, 1);
  EXPECT_EQ(nothing.message(), "That folder is empty.");
  EXPECT_TRUE(none.events.isEmpty());
  EXPECT_TRUE(store.undoStack().isEmpty());
}

// A Stop that comes while the files are probed: nothing is written, no undo
// step, no background work, and no message of its own.
TEST(MediaImport, StoppedDuringTheProbesWritesNothing) {
  for (const int n : {3, 12}) {
    SCOPED_TRACE(n);
    Batch b;
    for (int i = 0; i < n; ++i) b.add(QStringLiteral("c%1.mp4").arg(i), {.audio = true});
    std::atomic<bool> stop{false};
    MediaImport::Services services = b.services();
    const auto probe = services.prepare;
    services.prepare = [&](int index, QUrl url) {
      stop = true;  // the person pressed Stop while this file was read
      return probe(index, url);
    };
    services.stopped = [&] { return stop.load(); };
    ProjectStore store;
    const auto report =
        QCoro::waitFor(MediaImport::importFiles(b.urls(), store, std::nullopt, services));
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.imported, 0);
    EXPECT_FALSE(report.placedOnTimeline);
    EXPECT_EQ(report.message(), std::nullopt);
    EXPECT_TRUE(store.state().library.isEmpty());
    EXPECT_TRUE(store.undoStack().isEmpty());
    EXPECT_TRUE(b.warmed.isEmpty());
    EXPECT_TRUE(b.indexed.isEmpty());
  }
}

TEST(MediaImport, BatchOrderHoldsWhateverOrderProbesFinish) {
  Batch b;
  b.add("first.mp4", {.duration = 3, .delayMs = 300});
  b.add("second.mp4", {.duration = 4, .delayMs = 150});
  b.add("third.mp4", {.duration = 5, .delayMs = 0});
  ProjectStore store;
  store.mutate([](ProjectState& s) {
    VideoClip existing;
    existing.sourceDuration = 20;
    s.clips.append(existing);
  });
  run(b, store, std::nullopt);
  const auto& clips = store.state().clips;
  ASSERT_EQ(clips.size(), 4);
  EXPECT_EQ(clips.at(1).name, "first");
  EXPECT_DOUBLE_EQ(clips.at(1).timelineStart, 20);
  EXPECT_EQ(clips.at(2).name, "second");
  EXPECT_DOUBLE_EQ(clips.at(2).timelineStart, 23);
  EXPECT_EQ(clips.at(3).name, "third");
  EXPECT_DOUBLE_EQ(clips.at(3).timelineStart, 27);
  QStringList library;
  for (const MediaAsset& a : store.state().library) library << a.name;
  EXPECT_EQ(library, (QStringList{"first", "second", "third"}));
}

TEST(MediaImport, ProbesRunOnWorkersAndTheBatchLandsOnTheMainThreadInOrder) {
  // Later files finish first, refused ones among them; the probes are read
  // on workers and the document and the report come back on the main
  // thread in the batch's order.
  Batch b;
  for (int i = 0; i < 24; ++i)
    b.add(QStringLiteral("c%1.mp4").arg(i, 2, 10, QChar('0')),
          {.delayMs = (24 - i) * 5, .readable = i % 5 != 2});
  MediaImport::Services services = b.services();
  const auto probe = services.prepare;
  std::mutex lock;
  QSet<QThread*> probeThreads;
  services.prepare = [&](int index, QUrl url) {
    {
      std::lock_guard g(lock);
      probeThreads.insert(QThread::currentThread());
    }
    return probe(index, url);
  };
  ProjectStore store;
  QList<QThread*> changedOn;
  QObject::connect(&store, &ProjectStore::revisionChanged,
                   [&] { changedOn.append(QThread::currentThread()); });
  const auto report =
      QCoro::waitFor(MediaImport::importFiles(b.urls(), store, std::nullopt, services));
  QThread* main = QThread::currentThread();
  EXPECT_FALSE(probeThreads.contains(main));
  EXPECT_EQ(changedOn, QList<QThread*>{main});  // one undo step, made here
  EXPECT_EQ(report.imported, 19);
  EXPECT_EQ(report.unreadable, 5);
  EXPECT_EQ(report.refusals,
            (QStringList{"c02.mp4 is damaged.", "c07.mp4 is damaged.", "c12.mp4 is damaged.",
                         "c17.mp4 is damaged.", "c22.mp4 is damaged."}));
  QStringList library;
  for (const MediaAsset& a : store.state().library) library << a.name;
  QStringList expected;
  for (int i = 0; i < 24; ++i)
    if (i % 5 != 2) expected << QStringLiteral("c%1").arg(i, 2, 10, QChar('0'));
  EXPECT_EQ(library, expected);
}

TEST(MediaImport, NeverMoreThanEightProbesAtOnce) {
  Batch b;
  for (int i = 0; i < 30; ++i) b.add(QStringLiteral("c%1.mp4").arg(i), {.delayMs = 40});
  ProjectStore store;
  const auto report = run(b, store, Placement::libraryOnly);
  EXPECT_EQ(report.imported, 30);
  EXPECT_LE(b.maxRunning(), 8);
  EXPECT_GE(b.maxRunning(), 2);          // they do run side by side
  EXPECT_EQ(b.indexed, QList<int>{30});  // a library-only import of more than ten
  // The library-only import is a single undo step.
  EXPECT_EQ(store.undoStack().size(), 1);
}

TEST(MediaImport, PortraitClipTurnsTheCanvasAsItsOwnEarlierStep) {
  Batch b;
  b.add("phone.mov", {.audio = true, .width = 1080, .height = 1920});
  ProjectStore store;
  ASSERT_EQ(store.state().ratio, CanvasRatio::wide);
  const auto report = run(b, store, std::nullopt);
  EXPECT_TRUE(report.placedOnTimeline);
  EXPECT_EQ(store.state().ratio, CanvasRatio::vertical);
  ASSERT_EQ(store.undoStack().size(), 2);
  store.undo();
  EXPECT_TRUE(store.state().clips.isEmpty());
  EXPECT_TRUE(store.state().library.isEmpty());
  EXPECT_EQ(store.state().ratio, CanvasRatio::vertical);
  store.undo();
  EXPECT_EQ(store.state().ratio, CanvasRatio::wide);

  // A document that already holds a clip keeps its ratio.
  Batch again;
  again.add("phone2.mov", {.width = 1080, .height = 1920});
  ProjectStore holding;
  holding.mutate([](ProjectState& s) { s.clips.append(VideoClip{}); });
  run(again, holding, std::nullopt);
  EXPECT_EQ(holding.state().ratio, CanvasRatio::wide);
  EXPECT_EQ(holding.undoStack().size(), 2);
}

TEST(MediaImport, SoundArrivesLinkedAndAudioOnlyFollowsItOnA1) {
  Batch b;
  b.add("talk.mp4", {.duration = 6, .audio = true});
  b.add("still.png", {.image = true});
  b.add("music.wav", {.duration = 4, .video = false, .audio = true});
  b.add("broll.mp4", {.duration = 2});
  ProjectStore store;
  run(b, store, std::nullopt);
  const ProjectState& s = store.state();
  ASSERT_EQ(s.library.size(), 4);
  ASSERT_EQ(s.clips.size(), 3);  // talk, the still, broll
  ASSERT_EQ(s.audio.size(), 2);
  const VideoClip& talk = s.clips.at(0);
  const AudioClip& sound = s.audio.at(0);
  EXPECT_TRUE(talk.isMuted);
  ASSERT_TRUE(talk.linkID);
  EXPECT_EQ(sound.linkID, talk.linkID);
  EXPECT_EQ(sound.track, 0);
  EXPECT_DOUBLE_EQ(sound.timelineStart, 0);
  const AudioClip& music = s.audio.at(1);
  EXPECT_FALSE(music.linkID);
  EXPECT_DOUBLE_EQ(music.timelineStart, 6);           // after the linked sound on A1
  EXPECT_DOUBLE_EQ(s.clips.at(1).timelineStart, 6);   // the still after the talk
  EXPECT_DOUBLE_EQ(s.clips.at(2).timelineStart, 10);  // broll after the still
  EXPECT_FALSE(s.clips.at(2).isMuted);
}

TEST(MediaImport, LockedLanesAndFullAudioAreRespected) {
  // V1 locked: the batch goes to the lowest unlocked video track.
  Batch b;
  b.add("a.mp4", {.audio = true});
  ProjectStore store;
  store.mutate([](ProjectState& s) {
    s.lockedVideoTracks = {0};
    s.lockedAudioTracks = {0};
  });
  run(b, store, std::nullopt);
  ASSERT_EQ(store.state().clips.size(), 1);
  EXPECT_EQ(store.state().clips.at(0).track, 1);
  ASSERT_EQ(store.state().audio.size(), 1);
  EXPECT_EQ(store.state().audio.at(0).track, 1);  // A1 is locked

  // Every audio lane busy: the sound stays in its clip, unmuted and unlinked.
  Batch full;
  full.add("b.mp4", {.duration = 5, .audio = true});
  ProjectStore busy;
  busy.mutate([](ProjectState& s) {
    s.audioTrackCount = 8;
    for (int t = 0; t < 8; ++t) {
      AudioClip a;
      a.track = t;
      a.sourceDuration = 100;
      s.audio.append(a);
    }
  });
  run(full, busy, std::nullopt);
  ASSERT_EQ(busy.state().clips.size(), 1);
  EXPECT_FALSE(busy.state().clips.at(0).isMuted);
  EXPECT_FALSE(busy.state().clips.at(0).linkID);
  EXPECT_EQ(busy.state().audio.size(), 8);
}

// A still is laid on V1 in the batch's order, as long as a still lasts, and
// the next movie follows it; with placement off it stays in the library.
TEST(MediaImport, StillsAreLaidInOrderForTheDefaultStillLength) {
  for (const std::optional<Placement> placement :
       {std::optional<Placement>(), std::optional<Placement>(Placement::timelineEnd),
        std::optional<Placement>(Placement::libraryOnly)}) {
    SCOPED_TRACE(placement ? int(*placement) : -1);
    Batch b;
    b.add("one.png", {.image = true});
    b.add("a.mp4", {.duration = 6, .audio = true});
    b.add("two.jpg", {.image = true});
    ProjectStore store;
    const auto report = run(b, store, placement);
    EXPECT_EQ(report.imported, 3);
    EXPECT_EQ(store.state().library.size(), 3);
    EXPECT_EQ(store.undoStack().size(), 1);  // the wide canvas already fits the movie
    if (placement == Placement::libraryOnly) {
      EXPECT_FALSE(report.placedOnTimeline);
      EXPECT_TRUE(store.state().clips.isEmpty());
      continue;
    }
    EXPECT_TRUE(report.placedOnTimeline);
    const QList<VideoClip> clips(store.state().clips.begin(), store.state().clips.end());
    ASSERT_EQ(clips.size(), 3);
    EXPECT_EQ(clips.at(0).name, "one");
    EXPECT_EQ(clips.at(0).sourceURL, b.urls().at(0));
    EXPECT_EQ(clips.at(0).sourceDuration, MediaImport::kDefaultStillSeconds);
    EXPECT_EQ(clips.at(0).timelineStart, 0);
    EXPECT_EQ(clips.at(0).track, 0);
    EXPECT_FALSE(clips.at(0).linkID);
    EXPECT_EQ(clips.at(1).timelineStart, 4);
    EXPECT_EQ(clips.at(1).sourceDuration, 6);
    EXPECT_EQ(clips.at(2).name, "two");
    EXPECT_EQ(clips.at(2).timelineStart, 10);
    EXPECT_EQ(clips.at(2).sourceDuration, 4);
    // Only the movie's sound is laid.
    ASSERT_EQ(store.state().audio.size(), 1);
    EXPECT_EQ(store.state().audio.first().timelineStart, 4);
  }
}

TEST(MediaImport, SameFileTwiceGivesTwoItems) {
  Batch b;
  const QUrl url = b.add("twice.mp4", {});
  ProjectStore store;
  run(b, store, std::nullopt);
  run(b, store, std::nullopt);
  ASSERT_EQ(store.state().library.size(), 2);
  EXPECT_NE(store.state().library.at(0).id, store.state().library.at(1).id);
  EXPECT_EQ(store.state().library.at(1).url, url);
}

TEST(MediaImport, TranscriptWarmingLimits) {
  {
    Batch b;
    b.add("interview.mp4", {.duration = 50 * 60, .audio = true});
    ProjectStore store;
    run(b, store, std::nullopt);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return b.warmedDone == 1; }));
    EXPECT_EQ(b.warmed, QStringList{"interview.mp4"});
  }
  {
    Batch b;
    b.add("a.mp4", {.duration = 40 * 60, .audio = true});
    b.add("b.mp4", {.duration = 40 * 60, .audio = true});
    ProjectStore store;
    run(b, store, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.warmed.isEmpty());
  }
  {
    Batch b;
    for (int i = 0; i < 12; ++i)
      b.add(QStringLiteral("s%1.wav").arg(i), {.duration = 60, .video = false, .audio = true});
    ProjectStore store;
    run(b, store, Placement::libraryOnly);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return b.warmedDone == 10; }));
    EXPECT_EQ(b.maxWarming, 3);
    EXPECT_EQ(b.warmed.first(), "s0.wav");
    EXPECT_FALSE(b.warmed.contains("s10.wav"));
  }
}

TEST(MediaImport, LogFootageGetsItsCurveAsALaterStep) {
  Batch b;
  const QUrl log = b.add("log.mov", {});
  b.add("plain.mov", {});
  ProjectStore store;
  store.mutate([&](ProjectState& s) {
    VideoClip earlier;  // the same file, laid before
    earlier.sourceURL = log;
    earlier.sourceDuration = 1;
    s.clips.append(earlier);
    VideoClip byHand = earlier;
    byHand.id = QUuid::createUuid();
    GradeSettings g;
    g.input = CameraLog::slog3;
    byHand.setPrimaryGrade(g);
    s.clips.append(byHand);
  });
  auto services = b.services();
  services.detectLog = [log](QUrl url) -> std::optional<CameraLog> {
    return url == log ? std::optional(CameraLog::vlog) : std::nullopt;
  };
  QCoro::waitFor(MediaImport::importFiles(b.urls(), store, std::nullopt, services));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store.undoStack().size() == 3; }));
  const auto& clips = store.state().clips;
  ASSERT_EQ(clips.size(), 4);
  EXPECT_EQ(clips.at(0).primaryGrade().input, CameraLog::vlog);
  EXPECT_EQ(clips.at(1).primaryGrade().input, CameraLog::slog3);
  EXPECT_EQ(clips.at(2).primaryGrade().input, CameraLog::vlog);
  EXPECT_FALSE(clips.at(3).primaryGrade().input);
  store.undo();
  EXPECT_FALSE(store.state().clips.at(2).primaryGrade().input);
}

TEST(MediaImport, ProjectWarmingTakesTimelineFilesInOrder) {
  Batch b;
  ProjectStore store;
  store.mutate([](ProjectState& s) {
    for (int i = 0; i < 8; ++i) {
      VideoClip c;
      c.sourceURL = QUrl::fromLocalFile(QStringLiteral("/m/f%1.mp4").arg(i));
      c.timelineStart = 10 * (8 - i);  // the last file comes first on the timeline
      c.sourceDuration = 5;
      s.clips.append(c);
    }
    VideoClip twice = s.clips.at(7);
    twice.id = QUuid::createUuid();
    twice.timelineStart = 200;
    s.clips.append(twice);
    MediaAsset silent;
    silent.url = QUrl::fromLocalFile("/m/f6.mp4");
    silent.hasAudio = false;
    s.library.append(silent);
  });
  MediaImport::warmTranscripts(store, 6, b.services());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return b.warmedDone == 6; }));
  EXPECT_EQ(b.warmed, (QStringList{"f7.mp4", "f5.mp4", "f4.mp4", "f3.mp4", "f2.mp4", "f1.mp4"}));
}

}  // namespace
