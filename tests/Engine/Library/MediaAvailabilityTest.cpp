// The offline-media tracker over drives made of sandbox folders and a fake
// mount table: unplugging and plugging back, the places, the notes, the
// count of timeline clips, a stalled file system, and relinking by name.

#include "Engine/Library/MediaAvailability.h"

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/MountWatch.h"
#include "Platform/PathProbe.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"
#include "support/VolumeFixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using TestSupport::waitUntil;

VideoClip videoOf(const QUrl& url, double at = 0) {
  return RecordBuilders::videoClip(at, 2, 0, url, url.fileName());
}

AudioClip audioOf(const QUrl& url, double at = 0) {
  return RecordBuilders::audioClip(at, 2, 0, url, url.fileName());
}

MediaAsset assetOf(const QUrl& url, std::optional<qint64> size = std::nullopt) {
  MediaAsset m;
  m.name = url.fileName();
  m.url = url;
  m.fileSizeBytes = size;
  return m;
}

class Tracker : public ::testing::Test {
 protected:
  void start(const ProjectState& state) {
    store.load(state);
    tracker.configure(store, playback);
    ASSERT_TRUE(waitUntil([&] { return refreshes > 0; }));
  }
  void SetUp() override {
    QObject::connect(&tracker, &MediaAvailability::refreshed, [this] { ++refreshes; });
    QObject::connect(&playback, &PlaybackController::mediaReloaded, [this] { ++reloads; });
  }
  // Waits for the next refresh to publish.
  bool nextRefresh() {
    const int seen = refreshes;
    return waitUntil([&] { return refreshes > seen; });
  }

  VolumeFixture drives;  // before the tracker: its mount watch reads the layout
  ProjectStore store;
  PlaybackController playback;
  MediaAvailability tracker;
  int refreshes = 0;
  int reloads = 0;
};

TEST_F(Tracker, UnpluggedDriveGoesOfflineAndComesBackWithOneReloadAndANote) {
  const QString drive = drives.plug(QStringLiteral("Shoot A"));
  ProjectState s;
  for (int i = 0; i < 12; ++i) {
    const QUrl url =
        VolumeFixture::file(drive + QStringLiteral("/day1/clip%1.mov").arg(i, 2, 10, QChar('0')));
    s.clips.append(videoOf(url, i * 2));
  }
  start(s);
  EXPECT_TRUE(tracker.offlineURLs().isEmpty());
  EXPECT_FALSE(tracker.mountWatch()->isWatching());  // a plain file stands in for the table

  drives.unplug(QStringLiteral("Shoot A"));
  QElapsedTimer since;
  since.start();
  tracker.mountWatch()->notice();
  ASSERT_TRUE(waitUntil([&] { return tracker.offlineURLs().size() == 12; }));
  EXPECT_GE(since.elapsed(), 390);  // refreshed after the notice settled
  const auto places = tracker.places();
  ASSERT_EQ(places.size(), 1);
  EXPECT_EQ(places[0].id, QStringLiteral("Shoot A"));
  EXPECT_EQ(places[0].volumeName, QStringLiteral("Shoot A"));
  EXPECT_EQ(places[0].urls.size(), 12);
  EXPECT_EQ(places[0].urls.first().fileName(), QStringLiteral("clip00.mov"));
  EXPECT_FALSE(tracker.lastNote());
  EXPECT_EQ(tracker.reconnectEpoch(), 0);
  EXPECT_FALSE(tracker.isMounted(places[0].urls.first()));

  drives.plug(QStringLiteral("Shoot A"));
  tracker.mountWatch()->notice();
  ASSERT_TRUE(waitUntil([&] { return tracker.offlineURLs().isEmpty(); }));
  EXPECT_EQ(tracker.reconnectEpoch(), 1);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(tracker.lastNote(), QStringLiteral("12 files are back."));
}

TEST_F(Tracker, ANoteStaysFourSecondsAndANewerOneReplacesItAtOnce) {
  start({});
  QSignalSpy changes(&tracker, &MediaAvailability::lastNoteChanged);
  tracker.say(QStringLiteral("clip.mov is back."));
  QTest::qWait(1500);
  tracker.say(QStringLiteral("Found it."));
  EXPECT_EQ(tracker.lastNote(), QStringLiteral("Found it."));
  QElapsedTimer since;
  since.start();
  ASSERT_TRUE(waitUntil([&] { return !tracker.lastNote(); }, 10000));
  EXPECT_GE(since.elapsed(), 3900);  // the full time from the newer note
  EXPECT_EQ(changes.size(), 3);      // set, replaced, cleared once
}

TEST_F(Tracker, PlacesGroupByVolumeMostFilesFirstWithTrimmedNames) {
  // Files that exist nowhere: the volume B, a volume whose name ends in a
  // space, and a folder of this computer.
  const QString b = drives.root() + QStringLiteral("/B");
  const QString spaced = drives.root() + QStringLiteral("/Card ");
  ProjectState s;
  for (const QString& path : {b + "/x/c.mov", b + "/a.mov", b + "/x/b.mov",
                              drives.home() + "/Movies/local.mov", spaced + "/card.mov"})
    s.clips.append(videoOf(QUrl::fromLocalFile(path)));
  start(s);
  const auto places = tracker.places();
  ASSERT_EQ(places.size(), 3);
  EXPECT_EQ(places[0].id, QStringLiteral("B"));
  EXPECT_EQ(places[0].urls.size(), 3);
  QStringList names;
  for (const QUrl& u : places[0].urls) names << u.fileName();
  EXPECT_EQ(names, (QStringList{"a.mov", "b.mov", "c.mov"}));
  EXPECT_EQ(places[0].folders(), (QStringList{b, b + "/x"}));
  QStringList ids{places[1].id, places[2].id};
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"Card", "local"}));
  for (const auto& p : places.mid(1)) {
    if (p.id == QStringLiteral("local")) {
      EXPECT_FALSE(p.volumeName);
      EXPECT_TRUE(MediaAvailability::volumeIsMounted(p.urls.first()));
    }
  }

  // The trailing space goes from the name only; the mount test looks at
  // the folder as it is on disk.
  const QUrl card = QUrl::fromLocalFile(spaced + "/card.mov");
  EXPECT_EQ(MediaAvailability::volumeName(card), QStringLiteral("Card"));
  EXPECT_FALSE(MediaAvailability::volumeIsMounted(card));
  drives.plug(QStringLiteral("Card "));
  EXPECT_TRUE(MediaAvailability::volumeIsMounted(card));
  EXPECT_FALSE(MediaAvailability::volumeName(QUrl::fromLocalFile(drives.root())));
}

TEST_F(Tracker, CountsTimelineClipsNotFiles) {
  const QUrl gone = QUrl::fromLocalFile(drives.home() + "/gone.mov");
  const QUrl here = VolumeFixture::file(drives.home() + "/here.mov");
  ProjectState s;
  for (int i = 0; i < 3; ++i) s.clips.append(videoOf(gone, i * 2));
  s.clips.append(videoOf(here, 6));
  s.audio.append(audioOf(gone));
  s.library.append(assetOf(gone));
  s.library.append(assetOf(QUrl::fromLocalFile(drives.home() + "/only-in-library.mov")));
  start(s);
  EXPECT_EQ(tracker.offlineURLs().size(), 2);
  EXPECT_EQ(tracker.offlineTimelineCount(store.state()), 4);
}

TEST_F(Tracker, RestoredFileIsAnnouncedAndRemovedOneDropsSilently) {
  const QString a = drives.home() + "/clip.mov", b = drives.home() + "/other.mov";
  ProjectState s;
  s.clips.append(videoOf(QUrl::fromLocalFile(a)));
  s.clips.append(videoOf(QUrl::fromLocalFile(b), 2));
  start(s);
  ASSERT_EQ(tracker.offlineURLs().size(), 2);

  // Views hear which file is back before the epoch moves, so they can drop
  // what failed to load while it was missing.
  QList<QUrl> back;
  QObject listening;  // ends the connections before `back` goes
  QObject::connect(&tracker, &MediaAvailability::cameBack, &listening,
                   [&](const QList<QUrl>& urls) { back = urls; });
  QObject::connect(&tracker, &MediaAvailability::reconnectEpochChanged, &listening,
                   [&] { EXPECT_FALSE(back.isEmpty()) << "named before the epoch moves"; });
  VolumeFixture::file(a);  // put back where it was
  store.mutate([](ProjectState&) {});
  ASSERT_TRUE(nextRefresh());
  EXPECT_EQ(tracker.offlineURLs(), QSet<QUrl>{QUrl::fromLocalFile(b)});
  EXPECT_EQ(tracker.lastNote(), QStringLiteral("clip.mov is back."));
  EXPECT_EQ(tracker.reconnectEpoch(), 1);
  EXPECT_EQ(back, QList<QUrl>{QUrl::fromLocalFile(a)});

  store.mutate([](ProjectState& st) { st.clips.removeAt(1); });
  ASSERT_TRUE(nextRefresh());
  EXPECT_TRUE(tracker.offlineURLs().isEmpty());
  EXPECT_EQ(tracker.reconnectEpoch(), 1);  // no epoch, no new note
  EXPECT_EQ(reloads, 1);
}

TEST_F(Tracker, TheOfflineSetIsPublishedOnTheMainThreadOnlyWhenItChanges) {
  // Files on two mounts (tested by two jobs) with some missing on each.
  const QString drive = drives.plug(QStringLiteral("Cards"));
  ProjectState s;
  QSet<QUrl> missing;
  for (int i = 0; i < 6; ++i) {
    const QString name = QStringLiteral("/clip%1.mov").arg(i);
    const QUrl onDrive = QUrl::fromLocalFile(drive + name);
    const QUrl atHome = QUrl::fromLocalFile(drives.home() + name);
    if (i % 2 == 0) {
      VolumeFixture::file(onDrive.toLocalFile());
      missing << atHome;
    } else {
      VolumeFixture::file(atHome.toLocalFile());
      missing << onDrive;
    }
    s.clips.append(videoOf(onDrive, i * 2));
    s.library.append(assetOf(atHome));
  }
  QList<QThread*> publishedOn;
  QObject::connect(&tracker, &MediaAvailability::offlineURLsChanged,
                   [&] { publishedOn.append(QThread::currentThread()); });
  start(s);
  EXPECT_EQ(tracker.offlineURLs(), missing);
  EXPECT_EQ(publishedOn, QList<QThread*>{QThread::currentThread()});

  store.mutate([](ProjectState&) {});  // nothing moved: nothing to publish
  ASSERT_TRUE(nextRefresh());
  EXPECT_EQ(tracker.offlineURLs(), missing);
  EXPECT_EQ(publishedOn.size(), 1);

  QFile::remove(drive + QStringLiteral("/clip0.mov"));
  missing << QUrl::fromLocalFile(drive + QStringLiteral("/clip0.mov"));
  store.mutate([](ProjectState&) {});
  ASSERT_TRUE(nextRefresh());
  EXPECT_EQ(tracker.offlineURLs(), missing);
  EXPECT_EQ(publishedOn, (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
}

TEST_F(Tracker, AFileMovedWhileNothingIsEditedIsFoundMissingWhenPlaybackStarts) {
  const QString path = drives.home() + "/moved.mov";
  VolumeFixture::file(path);
  ProjectState s;
  s.clips.append(videoOf(QUrl::fromLocalFile(path)));
  playback.attach(store);
  start(s);
  ASSERT_TRUE(tracker.offlineURLs().isEmpty());

  ASSERT_TRUE(QFile::rename(path, drives.home() + "/elsewhere.mov"));
  QTest::qWait(2 * MediaAvailability::kSettle.count());
  EXPECT_TRUE(tracker.offlineURLs().isEmpty());  // nothing looked yet

  playback.togglePlayback();
  ASSERT_TRUE(playback.isPlaying());
  ASSERT_TRUE(waitUntil([&] { return tracker.offlineURLs().size() == 1; }));
  playback.togglePlayback();
}

TEST_F(Tracker, AStalledFileSystemNeverHoldsTheWindowAndKeepsWhatWasKnown) {
  const QString stuck = drives.home() + "/stuck.mov";
  const QUrl fine = VolumeFixture::file(drives.home() + "/fine.mov");
  ProjectState s;
  s.clips.append(videoOf(QUrl::fromLocalFile(stuck)));
  s.clips.append(videoOf(fine, 2));
  start(s);
  ASSERT_EQ(tracker.offlineURLs(), QSet<QUrl>{QUrl::fromLocalFile(stuck)});

  // Every test of the home folder's mount now hangs until released (or for
  // the hang guard), however long the refresh takes on a busy machine.
  struct Stall {
    std::atomic<bool> release = false;
    std::atomic<int> ended = 0;
  };
  const auto stall = std::make_shared<Stall>();
  const struct ReleaseAtEnd {
    std::shared_ptr<Stall> s;
    ~ReleaseAtEnd() { s->release = true; }
  } releaseAtEnd{stall};
  PathProbe::setExistsTest([stall](const QString& path) {
    QDeadlineTimer guard(TestSupport::hangGuardMs());
    while (!stall->release && !guard.hasExpired()) QThread::msleep(10);
    ++stall->ended;
    return QFileInfo::exists(path);
  });
  tracker.setStatDeadline(300ms);
  VolumeFixture::file(stuck);  // back, but nobody can see it yet

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    co_await tracker.refresh();
    done = true;
  };
  run();
  ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
  EXPECT_EQ(stall->ended, 0) << "the refresh waited for the stalled probes";
  EXPECT_GE(ticks, 5);  // the event loop went on meanwhile
  // No answer: the files keep the state they had.
  EXPECT_EQ(tracker.offlineURLs(), QSet<QUrl>{QUrl::fromLocalFile(stuck)});
  EXPECT_FALSE(PathProbe::hungMounts().isEmpty());

  stall->release = true;
  PathProbe::setExistsTest({});
  ASSERT_TRUE(waitUntil([] { return PathProbe::hungMounts().isEmpty(); }));
  tracker.setStatDeadline(MediaAvailability::kStatDeadline);
  done = false;
  run();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(tracker.offlineURLs().isEmpty());
  EXPECT_EQ(tracker.lastNote(), QStringLiteral("stuck.mov is back."));
}

// ---- Relinking

struct LocateCase {
  const char* name;
  int missing;
  int moved;  // of them, found in the picked folder
  MediaAvailability::Located result;
  const char* note;
  int undoSteps;
};

TEST_F(Tracker, LocateRelinksWhatItFindsInOneStepAndSaysHowItWent) {
  const LocateCase cases[] = {
      {"one found", 1, 1, {1, 1}, "Found it.", 1},
      {"all found", 4, 4, {4, 4}, "Found all 4.", 1},
      {"some found", 5, 3, {3, 5}, "Found 3 of 5.", 1},
      {"none found", 5, 0, {0, 5}, "None of the missing files are in there.", 0},
  };
  int caseNo = 0;
  for (const LocateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString old = drives.home() + QStringLiteral("/old%1").arg(caseNo);
    const QString now = drives.home() + QStringLiteral("/now%1").arg(caseNo++);
    ProjectState s;
    for (int i = 0; i < c.missing; ++i) {
      const QString file = QStringLiteral("Take%1.MOV").arg(i);
      s.clips.append(videoOf(QUrl::fromLocalFile(old + u'/' + file), i * 2));
      if (i < c.moved) VolumeFixture::file(now + "/sub/" + file.toLower());
    }
    QDir().mkpath(now);
    store.load(s);
    if (!tracker.store()) tracker.configure(store, playback);
    ASSERT_TRUE(waitUntil([&] { return tracker.offlineURLs().size() == c.missing; }));
    const int epoch = tracker.reconnectEpoch();
    const int reloaded = reloads;

    std::optional<MediaAvailability::Located> got;
    auto run = [&]() -> QCoro::Task<> { got = co_await tracker.locate(QUrl::fromLocalFile(now)); };
    run();
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, c.result);
    EXPECT_EQ(tracker.lastNote(), QString::fromUtf8(c.note));
    EXPECT_EQ(store.undoStack().size(), c.undoSteps);
    EXPECT_EQ(tracker.offlineURLs().size(), c.missing - c.moved);
    EXPECT_EQ(tracker.reconnectEpoch(), epoch + (c.moved ? 1 : 0));
    EXPECT_EQ(reloads, reloaded + (c.moved ? 1 : 0));
    if (c.moved) {
      EXPECT_EQ(store.state().clips[0].sourceURL, QUrl::fromLocalFile(now + "/sub/take0.mov"));
      EXPECT_EQ(store.state().clips[0].sourceDuration, 2);  // nothing else changes
    }
  }
}

// A relink not yet refreshed (a newer refresh supersedes the one a locate
// awaits) leaves its old names among the offline ones: the next locate counts
// and looks for only what the document still refers to.
TEST_F(Tracker, LocateRightAfterARelinkCountsOnlyWhatIsStillMissing) {
  const QString old = drives.home() + "/shoot";
  const QString moved = drives.home() + "/moved";
  const QString later = drives.home() + "/later";
  ProjectState s;
  for (int i = 0; i < 5; ++i)
    s.clips.append(videoOf(QUrl::fromLocalFile(old + QStringLiteral("/t%1.mov").arg(i)), i * 2));
  for (int i = 0; i < 2; ++i) VolumeFixture::file(moved + QStringLiteral("/t%1.mov").arg(i));
  for (int i = 2; i < 5; ++i) VolumeFixture::file(later + QStringLiteral("/t%1.mov").arg(i));
  store.load(s);
  if (!tracker.store()) tracker.configure(store, playback);
  ASSERT_TRUE(waitUntil([&] { return tracker.offlineURLs().size() == 5; }));

  // Two repointed, and no refresh has run since.
  store.mutate([&](ProjectState& d) {
    for (int i = 0; i < 2; ++i)
      d.clips[i].sourceURL = QUrl::fromLocalFile(moved + QStringLiteral("/t%1.mov").arg(i));
  });
  ASSERT_EQ(tracker.offlineURLs().size(), 5);
  std::optional<MediaAvailability::Located> got;
  auto run = [&]() -> QCoro::Task<> {
    got = co_await tracker.locate(QUrl::fromLocalFile(later + "/t4.mov"));
  };
  run();
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, (MediaAvailability::Located{3, 3}));
  EXPECT_EQ(tracker.lastNote(), QStringLiteral("Found all 3."));
  EXPECT_TRUE(tracker.offlineURLs().isEmpty());
}

TEST_F(Tracker, OneRelinkRepointsClipLinkedSoundAndLibraryAndUndoPutsThemOffline) {
  const QUrl gone = QUrl::fromLocalFile(drives.home() + "/shoot/a001.mov");
  const QUrl found = VolumeFixture::file(drives.home() + "/moved/a001.mov");
  ProjectState s;
  s.clips.append(videoOf(gone));
  s.clips[0].linkID = QUuid::createUuid();
  s.audio.append(audioOf(gone));
  s.audio[0].linkID = s.clips[0].linkID;
  s.library.append(assetOf(gone));
  start(s);
  ASSERT_EQ(tracker.offlineURLs().size(), 1);

  std::optional<MediaAvailability::Located> got;
  auto run = [&]() -> QCoro::Task<> { got = co_await tracker.locate(found); };
  run();
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, (MediaAvailability::Located{1, 1}));
  EXPECT_EQ(store.state().clips[0].sourceURL, found);
  EXPECT_EQ(store.state().audio[0].sourceURL, found);
  EXPECT_EQ(store.state().library[0].url, found);
  EXPECT_TRUE(tracker.offlineURLs().isEmpty());

  const int epoch = tracker.reconnectEpoch();
  store.undo();
  ASSERT_TRUE(waitUntil([&] { return tracker.offlineURLs() == QSet<QUrl>{gone}; }));
  EXPECT_EQ(tracker.reconnectEpoch(), epoch);
  EXPECT_EQ(tracker.lastNote(), QStringLiteral("Found it."));  // no new note
}

TEST_F(Tracker, WithoutAStoreOrAnythingOfflineLocateDoesNothing) {
  std::optional<MediaAvailability::Located> got;
  auto run = [&]() -> QCoro::Task<> {
    got = co_await tracker.locate(QUrl::fromLocalFile(drives.home()));
  };
  run();
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, (MediaAvailability::Located{0, 0}));
  start({});
  got.reset();
  run();
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, (MediaAvailability::Located{0, 0}));
  EXPECT_FALSE(tracker.lastNote());
  EXPECT_TRUE(store.undoStack().isEmpty());
}

}  // namespace
