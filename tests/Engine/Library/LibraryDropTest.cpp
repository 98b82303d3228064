// Library drops on the timeline: the payload's wire form, where the pointer
// lands, and the import-then-place path with its notices.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/LibraryDrop.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

MediaAsset movie(const QString& path) {
  return RecordBuilders::mediaAsset(QUrl::fromLocalFile(path), 6, true, true,
                                    QStringLiteral("shot"));
}

TEST(LibraryDragItemTest, WireForm) {
  LibraryDragItem item{QStringLiteral("/m/a b.mov"), 3.5, 6.0};
  EXPECT_EQ(item.encode(), QByteArray(R"({"end":6,"path":"/m/a b.mov","start":3.5})"));
  EXPECT_EQ(LibraryDragItem::decode(item.encode()), item);
  std::unique_ptr<QMimeData> mime(item.mimeData());
  EXPECT_EQ(LibraryDragItem::decode(mime->data(LibraryDragItem::kMimeType)), item);
  EXPECT_TRUE(LibraryDragItem::fromThisProcess(*mime, nullptr));
  mime->setData(LibraryDragItem::kOriginType, "someone else");
  EXPECT_FALSE(LibraryDragItem::fromThisProcess(*mime, nullptr));
  EXPECT_EQ((LibraryDragItem{QStringLiteral("/x"), std::nullopt, std::nullopt}).encode(),
            QByteArray(R"({"path":"/x"})"));

  struct Case {
    const char* name;
    const char* json;
    bool reads;
    bool spans;
  } cases[] = {
      {"escaped slashes", R"({"path":"\/m\/a.mov","start":1,"end":2})", true, true},
      {"start without end: whole file", R"({"path":"/m/a.mov","start":1})", true, false},
      {"nulls are absent", R"({"path":"/m/a.mov","start":null,"end":null})", true, false},
      {"extra keys ignored", R"({"path":"/m/a.mov","x":[1],"start":0,"end":1})", true, true},
      {"start after end: whole file", R"({"path":"/m/a.mov","start":5,"end":1})", true, false},
      {"no path", R"({"start":1,"end":2})", false, false},
      {"not JSON", "path=/m/a.mov", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = LibraryDragItem::decode(QByteArray(c.json));
    ASSERT_EQ(read.has_value(), c.reads);
    if (!read) continue;
    EXPECT_EQ(read->path, QStringLiteral("/m/a.mov"));
    EXPECT_EQ(read->span().has_value(), c.spans);
  }
}

TEST(LibraryDropTest, PointerToTrackAndTime) {
  TimelineMetrics m;
  m.pps = 50;
  m.videoTrackCount = 2;
  m.audioTrackCount = 2;
  const qreal audioTop = m.audioTrackTop(0);
  struct Case {
    const char* name;
    QPointF point;
    qreal h, v;
    double time;
    int track;
  } cases[] = {
      {"scrolled 400 at 50 pps", {100, 1}, 400, 0, 10, 1},
      {"V1 lane", {0, m.videoTrackTop(0) + 5}, 0, 0, 0, 0},
      {"audio lane: V1", {50, audioTop + 3}, 0, 0, 1, 0},
      {"scrolled down onto audio", {0, audioTop + 3 - 40}, 0, 40, 0, 0},
      {"above the top lane: a new track", {0, -5}, 0, 0, 0, 2},
      {"below the last lane: a new track", {0, m.totalHeight() + 10}, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LibraryDrop::Target t = LibraryDrop::target(c.point, c.h, c.v, m);
    EXPECT_DOUBLE_EQ(t.time, c.time);
    EXPECT_EQ(t.track, c.track);
  }
  m.videoTrackCount = 9;
  EXPECT_EQ(LibraryDrop::target({0, -5}, 0, 0, m).track, 7);
}

struct DropRig {
  ProjectStore store;
  EditorUIState ui;
  int imports = 0;
  int fetches = 0;
  bool placeholder = false;
  bool arrives = true;
  std::optional<MediaAsset> importable;

  LibraryDrop::Services services() {
    LibraryDrop::Services s;
    s.importFile = [this](QUrl) -> QCoro::Task<MediaScan::Report> {
      ++imports;
      MediaScan::Report r;
      if (importable) {
        store.mutate([&](ProjectState& st) { st.library.append(*importable); });
        r.imported = 1;
      }
      co_return r;
    };
    s.isPlaceholder = [this](QString) { return placeholder; };
    s.materialize = [this](QString, double) -> QCoro::Task<bool> {
      ++fetches;
      co_return arrives;
    };
    return s;
  }
  void drop(const QString& path, LibraryDrop::Target target, std::optional<double> start = {},
            std::optional<double> end = {}) {
    auto task = LibraryDrop::perform({path, start, end}, target, store, ui, services());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return task.isReady(); }));
  }
};

TEST(LibraryDropTest, InTheLibraryPlacesWithoutImport) {
  DropRig rig;
  ProjectState s;
  s.library = {movie(QStringLiteral("/m/a.mov"))};
  rig.store.load(s);
  rig.drop(QStringLiteral("/m/a.mov"), {2, 1}, 1.0, 3.0);
  EXPECT_EQ(rig.imports, 0);
  ASSERT_EQ(rig.store.state().clips.size(), 1);
  const VideoClip c = rig.store.state().clips.at(0);
  EXPECT_EQ(c.track, 1);
  EXPECT_DOUBLE_EQ(c.sourceDuration, 2);
  EXPECT_EQ(rig.ui.selectedIDs(), QSet<QUuid>{c.id});
}

TEST(LibraryDropTest, MissingFilesAreImportedThenPlaced) {
  DropRig rig;
  rig.importable = movie(QStringLiteral("/m/new.mov"));
  rig.drop(QStringLiteral("/m/new.mov"), {0, 0});
  EXPECT_EQ(rig.imports, 1);
  EXPECT_EQ(rig.store.state().clips.size(), 1);
  EXPECT_EQ(rig.store.undoStack().size(), 2);

  DropRig unreadable;
  unreadable.drop(QStringLiteral("/m/gone.mov"), {0, 0});
  EXPECT_EQ(unreadable.ui.importNotice(), QStringLiteral("Could not read gone.mov"));
  EXPECT_TRUE(unreadable.store.undoStack().isEmpty());
}

TEST(LibraryDropTest, CloudPlaceholdersAreFetchedFirst) {
  for (const bool arrives : {true, false}) {
    SCOPED_TRACE(arrives ? "arrives" : "times out");
    DropRig rig;
    rig.placeholder = true;
    rig.arrives = arrives;
    rig.importable = movie(QStringLiteral("/cloud/clip.mov"));
    rig.drop(QStringLiteral("/cloud/clip.mov"), {0, 0});
    EXPECT_EQ(rig.fetches, 1);
    EXPECT_EQ(rig.imports, arrives ? 1 : 0);
    if (!arrives) {
      EXPECT_EQ(rig.ui.importNotice(), QStringLiteral("clip.mov has not finished downloading"));
    }
  }
}

TEST(LibraryDropTest, ALockedTrackKeepsTheSelection) {
  DropRig rig;
  ProjectState s;
  s.library = {movie(QStringLiteral("/m/a.mov"))};
  s.lockedVideoTracks = {1};
  rig.store.load(s);
  const QSet<QUuid> chosen{QUuid::createUuid()};
  rig.ui.setSelectedIDs(chosen);
  rig.drop(QStringLiteral("/m/a.mov"), {0, 1});
  EXPECT_EQ(rig.ui.importNotice(), QStringLiteral("V2 is locked"));
  EXPECT_EQ(rig.ui.selectedIDs(), chosen);
  EXPECT_TRUE(rig.store.undoStack().isEmpty());
}

// Tiles let go between frames land on the project's nearest frame start,
// movies and stills alike (a still as a 4 s clip of its picture), on V1
// and above.
TEST(LibraryDropTest, MoviesAndStillsLandOnAFrameOfTheProject) {
  MediaAsset still = RecordBuilders::mediaAsset(QUrl::fromLocalFile(QStringLiteral("/m/logo.png")),
                                                0, false, false, QStringLiteral("logo"));
  still.isImage = true;
  struct Case {
    const char* name;
    const char* path;
    double fps;
    double asked;
    int track;
    double lands;  // frame start, seconds
  } cases[] = {
      {"movie on V1, 30 fps", "/m/a.mov", 30, 8.125, 0, 244 / 30.0},
      {"movie on V2, 30 fps", "/m/a.mov", 30, 18.2083, 1, 546 / 30.0},
      {"movie at 23.976", "/m/a.mov", 23.976, 28.125, 0, 674 * 1000 / 23976.0},
      {"still on V1", "/m/logo.png", 30, 28.125, 0, 844 / 30.0},
      {"still on V2", "/m/logo.png", 25, 3.01, 1, 3.0},
      {"still on a new V3", "/m/logo.png", 30, 1.0, 2, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropRig rig;
    ProjectState s;
    s.frameRate = c.fps;
    s.library = {movie(QStringLiteral("/m/a.mov")), still};
    rig.store.load(s);
    rig.drop(QString::fromUtf8(c.path), {c.asked, c.track});
    const ProjectState& now = rig.store.state();
    EXPECT_EQ(rig.store.undoStack().size(), 1);
    EXPECT_FALSE(rig.ui.importNotice());
    ASSERT_EQ(now.clips.size(), 1);
    const VideoClip& placed = now.clips.at(0);
    EXPECT_EQ(placed.track, c.track);
    EXPECT_DOUBLE_EQ(placed.timelineStart, c.lands);
    EXPECT_EQ(placed.sourceURL.path(), QString::fromUtf8(c.path));
    EXPECT_EQ(rig.ui.selectedIDs(), QSet<QUuid>{placed.id});
    EXPECT_GE(now.videoTrackCount, c.track + 1);
    if (QString::fromUtf8(c.path).endsWith(QStringLiteral(".png")))
      EXPECT_DOUBLE_EQ(placed.sourceDuration, MediaImport::kDefaultStillSeconds);
  }
}

TEST(LibraryDropTest, AStillOnALockedOrTakenTrack) {
  MediaAsset still = RecordBuilders::mediaAsset(QUrl::fromLocalFile(QStringLiteral("/m/logo.png")),
                                                0, false, false, QStringLiteral("logo"));
  still.isImage = true;
  ProjectState s;
  s.library = {still};
  s.lockedVideoTracks = {1};
  VideoClip blocker;
  blocker.track = 0;
  blocker.timelineStart = 0;
  blocker.sourceDuration = 10;
  s.clips = {blocker};

  DropRig locked;
  locked.store.load(s);
  locked.drop(QStringLiteral("/m/logo.png"), {1, 1});
  EXPECT_EQ(locked.ui.importNotice(), QStringLiteral("V2 is locked"));
  EXPECT_TRUE(locked.store.undoStack().isEmpty());

  DropRig taken;
  taken.store.load(s);
  taken.drop(QStringLiteral("/m/logo.png"), {8, 0});
  ASSERT_EQ(taken.store.state().clips.size(), 2);
  EXPECT_DOUBLE_EQ(taken.store.state().clips.at(1).timelineStart, 10);
  EXPECT_EQ(taken.ui.importNotice(), QStringLiteral("Moved to the nearest gap on V1"));
}

}  // namespace
