// The library panel's state: the derived lists, hit identity, the search
// (debounce on a manual clock, local results before Vavoz, limits, drives,
// de-duplication, superseded searches), selecting, placing and sources.

#include "LibraryPanelFixtures.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace LibraryPanelFixtures;
using Scope = LibraryPanelState::Scope;

MediaSource source(const QString& path, MediaSource::Kind kind = MediaSource::Kind::folder) {
  MediaSource s;
  s.kind = kind;
  s.name = QFileInfo(path).fileName();
  s.path = path;
  return s;
}

Vavoz::Asset vavozAsset(const QString& id, const QString& name, const QString& path = {}) {
  Vavoz::Asset a;
  a.id = id;
  a.name = name;
  a.path = path;
  return a;
}

VisualSearch::Hit match(const QString& path, double start, double end) {
  return {QUrl::fromLocalFile(path), start, end, 0.5f, start};
}

void settle() {
  // Lets queued continuations (pool results, coroutine resumptions) run.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(LibraryHitTest, IdsAndNames) {
  LibraryHit whole;
  whole.url = QUrl::fromLocalFile(QStringLiteral("/a/b.mov"));
  EXPECT_EQ(whole.id(), QStringLiteral("/a/b.mov|-1.0"));
  EXPECT_EQ(whole.name(), QStringLiteral("b.mov"));
  LibraryHit part = whole;
  part.span = LibraryHit::Span{3.5, 6};
  EXPECT_EQ(part.id(), QStringLiteral("/a/b.mov|3.5"));
  part.span = LibraryHit::Span{12, 13};
  EXPECT_EQ(part.id(), QStringLiteral("/a/b.mov|12.0"));
  part.span = LibraryHit::Span{0.1, 1};
  EXPECT_EQ(part.id(), QStringLiteral("/a/b.mov|0.1"));
  LibraryHit remote;
  remote.vavoz =
      LibraryHit::VavozPair{{QStringLiteral("d"), QStringLiteral("Archive")},
                            vavozAsset(QStringLiteral("asset-7"), QStringLiteral("Take"))};
  EXPECT_EQ(remote.id(), QStringLiteral("asset-7|-1.0"));
  EXPECT_EQ(remote.name(), QStringLiteral("Take"));
  EXPECT_EQ(LibraryHit{}.name(), QString());
}

TEST(LibraryPanelStateTest, DerivedListsLeaveOutSoundsImagesAndPlaceholders) {
  Panel p;
  ProjectState s;
  s.library = {asset(QStringLiteral("/m/a.mov")),
               asset(QStringLiteral("/home/u/.local/share/qor-video/sounds/beep.wav"), false),
               asset(QStringLiteral("/m/still.png"), true, false, true),
               asset(QStringLiteral("/m/song.mp3"), false, true)};
  const MediaSource drive = source(QStringLiteral("/media/u/Drive"));
  s.sources = {drive};
  p.store.load(s);
  EXPECT_EQ(p.state->assets().size(), 3);
  EXPECT_EQ(p.state->searchableURLs(),
            QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/m/a.mov"))});

  p.state->setScope(Scope::of(drive.id));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !p.state->scanning(); }));
  EXPECT_EQ(p.state->currentSource(), drive);
}

TEST(LibraryPanelStateTest, SourceScopeSearchesLocalVideosOnly) {
  ProjectStore store;
  EditorUIState ui;
  Script script;
  auto services = LibraryPanelFixtures::services(script, store);
  services.scan = [](MediaSource) {
    QList<MediaSources::File> files;
    for (const char* name : {"a.mov", "B.JPG", "c.MP3", "d.mp4"})
      files.append({QStringLiteral("/src/") + QLatin1String(name), 100, false, {}});
    files.append({QStringLiteral("/src/cloud.mov"), 100, true, {}});
    return files;
  };
  LibraryPanelState state(store, ui, services, false);
  ProjectState s;
  const MediaSource src = source(QStringLiteral("/src"));
  s.sources = {src};
  store.load(s);
  state.setScope(Scope::of(src.id));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return state.sourceFiles().size() == 5; }));
  EXPECT_EQ(state.searchableURLs(),
            (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/src/a.mov")),
                         QUrl::fromLocalFile(QStringLiteral("/src/d.mp4"))}));
  // Another edit of the sources that leaves it alone keeps it shown.
  store.mutate([](ProjectState& st) { st.sources.append(MediaSource{}); });
  EXPECT_EQ(state.scope(), Scope::of(src.id));
  // Renamed by other means: the project is shown again.
  store.mutate([](ProjectState& st) { st.sources[0].name = QStringLiteral("renamed"); });
  EXPECT_EQ(state.scope(), Scope::project());
  EXPECT_TRUE(state.sourceFiles().isEmpty());
}

TEST(LibraryPanelStateTest, TypingSearchesOnce280msAfterTheLastKey) {
  Panel p;
  p.script.connected = false;
  for (const char* text : {"b", "be", "bea", "beac", "beach"}) {
    p.state->setQuery(QString::fromLatin1(text));
    p.script.clock.advance(100);
    settle();
  }
  EXPECT_EQ(p.script.localSearches, 0);
  p.script.clock.advance(179);  // 279 ms after the last key
  settle();
  EXPECT_EQ(p.script.localSearches, 0);
  EXPECT_TRUE(p.state->searching());
  p.script.clock.advance(1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !p.state->searching(); }));
  EXPECT_EQ(p.script.localSearches, 1);
  EXPECT_EQ(p.script.queries, QStringList{QStringLiteral("beach")});
  // Return searches at once.
  p.state->submit();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p.script.localSearches == 2; }));
}

TEST(LibraryPanelStateTest, ShortQueriesClearTheResults) {
  Panel p;
  p.script.connected = false;
  p.script.localHits = {match(QStringLiteral("/m/a.mov"), 1, 2)};
  p.state->setQuery(QStringLiteral("dog"));
  p.state->submit();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p.state->hits().size() == 1; }));
  p.state->setQuery(QStringLiteral("  do  "));
  EXPECT_TRUE(p.state->hits().isEmpty());
  EXPECT_FALSE(p.state->searching());
}

TEST(LibraryPanelStateTest, LocalResultsComeFirstThenThreeVavozDrives) {
  Panel p;
  QTemporaryDir mount;
  ASSERT_TRUE(QDir().mkpath(mount.filePath(QStringLiteral("clips"))));
  const QString shared = mount.filePath(QStringLiteral("clips/shared.mov"));
  QFile(shared).open(QIODevice::WriteOnly);
  p.script.mounts.insert(QStringLiteral("Drive 1"), mount.path());
  p.script.localHits = {match(shared, 0, 2), match(QStringLiteral("/m/b.mov"), 4, 5)};
  Vavoz::Asset dup = vavozAsset(QStringLiteral("v1"), QStringLiteral("shared"),
                                QStringLiteral("/clips/shared.mov"));
  Vavoz::Asset far =
      vavozAsset(QStringLiteral("v2"), QStringLiteral("far"), QStringLiteral("/clips/missing.mov"));
  Vavoz::Asset escape = vavozAsset(QStringLiteral("v4"), QStringLiteral("escape"),
                                   QStringLiteral("/../../etc/passwd"));
  Vavoz::Asset third =
      vavozAsset(QStringLiteral("v3"), QStringLiteral("third"), QStringLiteral("x.mov"));
  third.score = 0.7;
  p.script.vavozAnswers.insert(QStringLiteral("Drive 1"), {dup, far, escape});
  // Drive 2 fails (no answer scripted).
  p.script.vavozAnswers.insert(QStringLiteral("Drive 3"), {third});
  p.script.holdVavoz = true;

  p.state->setQuery(QStringLiteral("sunset"));
  p.state->submit();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !p.state->searching(); }));
  EXPECT_EQ(p.state->hits().size(), 2);  // local ones, before Vavoz answers
  EXPECT_EQ(p.script.lastLimit, 12);
  EXPECT_EQ(p.script.lastPerFile, 3);
  p.script.vavozGate.release();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p.state->hits().size() > 2; }));
  EXPECT_EQ(p.script.drivesAsked, (QStringList{QStringLiteral("Drive 1"), QStringLiteral("Drive 2"),
                                               QStringLiteral("Drive 3")}));
  const QList<LibraryHit>& hits = p.state->hits();
  ASSERT_EQ(hits.size(), 5);  // 2 local; far, escape and third (dup dropped)
  EXPECT_EQ(hits[0].url->path(), shared);
  EXPECT_EQ(hits[2].vavoz->asset.id, QStringLiteral("v2"));
  EXPECT_FALSE(hits[2].url);
  EXPECT_TRUE(hits[2].placeholder);
  EXPECT_EQ(hits[3].vavoz->asset.id, QStringLiteral("v4"));
  EXPECT_FALSE(hits[3].url);  // a path out of the drive reaches no file
  EXPECT_EQ(hits[4].vavoz->asset.id, QStringLiteral("v3"));
  EXPECT_FLOAT_EQ(hits[4].score, 0.7f);
  EXPECT_DOUBLE_EQ(hits[4].peak, 1.0);
}

TEST(LibraryPanelStateTest, ASupersededSearchPublishesNothing) {
  Panel p;
  p.script.vavozAnswers.insert(QStringLiteral("Drive 1"),
                               {vavozAsset(QStringLiteral("old"), QStringLiteral("old"))});
  p.script.holdVavoz = true;
  p.state->setQuery(QStringLiteral("first"));
  p.state->submit();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p.script.drivesAsked.size() == 1; }));
  p.script.connected = false;
  p.script.localHits = {match(QStringLiteral("/m/new.mov"), 0, 1)};
  p.state->setQuery(QStringLiteral("second"));
  p.state->submit();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p.state->hits().size() == 1; }));
  p.script.vavozGate.release();
  settle();
  QTest::qWait(50);
  ASSERT_EQ(p.state->hits().size(), 1);
  EXPECT_EQ(p.state->hits()[0].url->path(), QStringLiteral("/m/new.mov"));
}

TEST(LibraryPanelStateTest, SourceSearchLimitsAndEpochs) {
  Panel p;
  ProjectState s;
  const MediaSource box = source(QStringLiteral("/box"), MediaSource::Kind::box);
  s.sources = {box};
  p.store.load(s);
  p.state->setScope(Scope::of(box.id));
  p.state->setQuery(QStringLiteral("river"));
  p.state->submit();
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return p.script.localSearches == 1 && !p.state->searching(); }));
  EXPECT_EQ(p.script.lastPerFile, 2);
  EXPECT_TRUE(p.script.drivesAsked.isEmpty());  // a Box source asks no Vavoz drive
  for (int epoch = 11; epoch <= 20; ++epoch) p.state->sourceEpochChanged(epoch);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p.script.localSearches == 2; }));
  QTest::qWait(50);
  EXPECT_EQ(p.script.localSearches, 2);
}

TEST(LibraryPanelStateTest, SelectingACloudPlaceholderFetchesItFirst) {
  for (const bool arrives : {true, false}) {
    SCOPED_TRACE(arrives ? "downloaded" : "timed out");
    Panel p;
    ProjectState s;
    const MediaSource dropbox =
        source(QStringLiteral("/home/u/Dropbox"), MediaSource::Kind::dropbox);
    s.sources = {dropbox};
    p.store.load(s);
    p.state->setScope(Scope::of(dropbox.id));
    p.script.materializes = arrives;
    LibraryHit hit;
    hit.url = QUrl::fromLocalFile(QStringLiteral("/home/u/Dropbox/clip.mov"));
    hit.placeholder = true;
    QStringList notices;
    QObject::connect(&p.ui, &EditorUIState::importNoticeChanged, [&] {
      notices.append(p.ui.importNotice().value_or(QStringLiteral("<none>")));
    });
    auto task = p.state->select(hit);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return task.isReady(); }));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.first(), QStringLiteral("Fetching clip.mov from Dropbox…"));
    if (arrives) {
      ASSERT_TRUE(p.state->selected());
      EXPECT_FALSE(p.state->selected()->placeholder);
      EXPECT_FALSE(p.ui.importNotice());
      EXPECT_EQ(p.script.enqueued.size(), 1);
    } else {
      EXPECT_FALSE(p.state->selected());
      EXPECT_EQ(p.ui.importNotice(), QStringLiteral("clip.mov has not finished downloading"));
    }
  }
}

TEST(LibraryPanelStateTest, PlacingReportsWhatStopsIt) {
  struct Case {
    const char* name;
    LibraryHit hit;
    const char* notice;
  };
  LibraryHit unmounted;
  unmounted.vavoz = LibraryHit::VavozPair{{QStringLiteral("d"), QStringLiteral("Archive")},
                                          vavozAsset(QStringLiteral("a1"), QStringLiteral("a"))};
  unmounted.placeholder = true;
  LibraryHit still;
  still.url = QUrl::fromLocalFile(QStringLiteral("/m/photo.png"));
  LibraryHit song;
  song.url = QUrl::fromLocalFile(QStringLiteral("/m/song.wav"));
  LibraryHit unreadable;
  unreadable.url = QUrl::fromLocalFile(QStringLiteral("/m/broken.mov"));
  const Case cases[] = {
      {"Vavoz drive not mounted", unmounted, "Mount Archive in Vavoz first"},
      {"still image", still,
       "photo is in the library. Drag it onto the canvas, or ask qor to place it"},
      {"sound", song, "song is in the library. Ask qor where the sound should go"},
      {"unreadable", unreadable, "Could not read broken.mov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    p.script.importable.insert(QStringLiteral("/m/photo.png"),
                               asset(QStringLiteral("/m/photo.png"), true, false, true));
    p.script.importable.insert(QStringLiteral("/m/song.wav"),
                               asset(QStringLiteral("/m/song.wav"), false, true));
    auto task = p.state->place(c.hit);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return task.isReady(); }));
    EXPECT_EQ(p.ui.importNotice(), QString::fromUtf8(c.notice));
    EXPECT_TRUE(p.store.state().clips.isEmpty());
    EXPECT_TRUE(p.script.events.isEmpty());
  }
}

TEST(LibraryPanelStateTest, PlacingAFileOutsideTheLibraryImportsThenPlaces) {
  Panel p;
  ProjectState s;
  const MediaSource drive = source(QStringLiteral("/gd"), MediaSource::Kind::googleDrive);
  s.sources = {drive};
  p.store.load(s);
  p.state->setScope(Scope::of(drive.id));
  const QString path = QStringLiteral("/gd/take.mov");
  p.script.importable.insert(path, asset(path));
  p.script.playhead = 2;
  LibraryHit hit;
  hit.url = QUrl::fromLocalFile(path);
  hit.span = LibraryHit::Span{12.0, 15.5};
  const qint64 revision = p.store.revision();
  auto task = p.state->place(hit);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return task.isReady(); }));
  EXPECT_EQ(p.store.revision(), revision + 2);
  ASSERT_EQ(p.store.state().clips.size(), 1);
  const VideoClip clip = p.store.state().clips.at(0);
  EXPECT_DOUBLE_EQ(clip.timelineStart, 2);
  EXPECT_DOUBLE_EQ(clip.sourceStart, 12);
  EXPECT_EQ(p.ui.selectedIDs(), QSet<QUuid>{clip.id});
  ASSERT_EQ(p.script.events.size(), 1);
  EXPECT_EQ(p.script.events[0].first, QStringLiteral("library_placed"));
  EXPECT_EQ(p.script.events[0].second.value(QStringLiteral("source")),
            QStringLiteral("googleDrive"));
  EXPECT_EQ(p.script.events[0].second.value(QStringLiteral("span")), true);
  p.store.undo();
  EXPECT_TRUE(p.store.state().clips.isEmpty());
  EXPECT_EQ(p.store.state().library.size(), 1);
  p.store.undo();
  EXPECT_TRUE(p.store.state().library.isEmpty());
}

TEST(LibraryPanelStateTest, ARefusedClickKeepsTheSelection) {
  Panel p;
  ProjectState s;
  s.library = {asset(QStringLiteral("/m/a.mov"))};
  s.lockedVideoTracks = {0};
  p.store.load(s);
  const QSet<QUuid> chosen{QUuid::createUuid()};
  p.ui.setSelectedIDs(chosen);
  auto task = p.state->place(LibraryHit::projectTile(s.library.at(0)));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return task.isReady(); }));
  EXPECT_EQ(p.ui.importNotice(), QStringLiteral("V1 is locked"));
  EXPECT_EQ(p.ui.selectedIDs(), chosen);
  EXPECT_TRUE(p.store.state().clips.isEmpty());
}

TEST(LibraryPanelStateTest, AddingAndRemovingSources) {
  Panel p;
  const MediaSource a = source(QStringLiteral("/media/u/A"), MediaSource::Kind::volume);
  p.state->addSource(a);
  EXPECT_EQ(p.state->scope(), Scope::of(a.id));
  EXPECT_EQ(p.store.undoStack().size(), 1);
  ASSERT_EQ(p.script.events.size(), 1);
  EXPECT_EQ(p.script.events[0].second.value(QStringLiteral("kind")), QStringLiteral("volume"));

  // The same path again: the attached source is shown, nothing else.
  p.state->setScope(Scope::project());
  p.state->addSource(source(QStringLiteral("/media/u/A")));
  EXPECT_EQ(p.state->scope(), Scope::of(a.id));
  EXPECT_EQ(p.store.undoStack().size(), 1);
  EXPECT_EQ(p.script.events.size(), 1);

  // Undoing the add goes back to the project.
  p.store.undo();
  EXPECT_EQ(p.state->scope(), Scope::project());

  const MediaSource b = source(QStringLiteral("/b"));
  const MediaSource c = source(QStringLiteral("/c"));
  p.state->addSource(b);
  p.state->addSource(c);
  p.state->removeSource(b);  // not the shown one
  EXPECT_EQ(p.state->scope(), Scope::of(c.id));
  p.state->removeSource(c);
  EXPECT_EQ(p.state->scope(), Scope::project());
  EXPECT_TRUE(p.store.state().sources.isEmpty());
}

TEST(LibraryPanelStateTest, TwoQuickScopeSwitchesApplyOnlyTheSecondListing) {
  ProjectStore store;
  EditorUIState ui;
  Script script;
  auto services = LibraryPanelFixtures::services(script, store);
  auto slow = std::make_shared<QSemaphore>(0);
  services.scan = [slow](MediaSource s) {
    if (s.path == QStringLiteral("/slow")) slow->acquire();
    return QList<MediaSources::File>{{s.path + QStringLiteral("/f.mov"), 1, false, {}}};
  };
  LibraryPanelState state(store, ui, services, false);
  const MediaSource first = source(QStringLiteral("/slow"));
  const MediaSource second = source(QStringLiteral("/fast"));
  ProjectState s;
  s.sources = {first, second};
  store.load(s);
  state.setScope(Scope::of(first.id));
  state.setScope(Scope::of(second.id));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !state.scanning(); }));
  slow->release();
  QTest::qWait(100);
  settle();
  ASSERT_EQ(state.sourceFiles().size(), 1);
  EXPECT_EQ(state.sourceFiles()[0].path, QStringLiteral("/fast/f.mov"));
}

}  // namespace
