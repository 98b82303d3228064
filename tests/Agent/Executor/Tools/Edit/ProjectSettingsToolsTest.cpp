// Canvas ratio, frame rate, track locks, and starting a new project without
// losing the open one.

#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/RecentProjects.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include "Agent/Executor/Tools/EditToolFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>

namespace {

using namespace tooltest;

TEST_F(EditToolTest, CanvasRatioTakesTheFourNamesExactlyAndMovesNoClip) {
  ProjectState s;
  ClipTransform t;
  t.scale = 1.4;
  VideoClip v = clip(0, 5);
  v.transform = t;
  s.clips = {v};
  load(s);
  for (const char* bad : {"16:10", "16x9", "16:9 "}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run("set_canvas_ratio", {{"ratio", bad}}),
              err("ratio must be 16:9, 9:16, 1:1, or 4:3"));
  }
  EXPECT_EQ(run("set_canvas_ratio", {{"ratio", "9:16"}}), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(doc().ratio, CanvasRatio::vertical);
  EXPECT_EQ(doc().clips.toList(), QList<VideoClip>{v});
  EXPECT_EQ(undoSteps(), 1);
  run("set_canvas_ratio", {{"ratio", "9:16"}});  // already vertical: no step
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(EditToolTest, FrameRateAcceptsOneToOneHundredTwentyAndNamesTheRate) {
  struct Case {
    const char* name;
    QJsonValue fps;
    QString error;   // empty: accepted
    QString inNote;  // how the note writes the rate
  } cases[] = {
      {"0.5", 0.5, "fps must be between 1 and 120", {}},
      {"0", 0, "fps required (23.976, 24, 25, 29.97, 30, 50, or 60)", {}},
      {"-24", -24, "fps required (23.976, 24, 25, 29.97, 30, 50, or 60)", {}},
      {"text", "30", "fps must be a number", {}},
      {"120.5", 120.5, "fps must be between 1 and 120", {}},
      {"29.97", 29.97, {}, "at 29.970 fps"},
      {"24", 24, {}, "at 24 fps"},
      {"1", 1, {}, "at 1 fps"},
      {"120", 120, {}, "at 120 fps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(ProjectState());
    const QJsonObject result = run("set_frame_rate", {{"fps", c.fps}});
    if (!c.error.isEmpty()) {
      EXPECT_EQ(result, err(c.error));
      EXPECT_EQ(doc().frameRate, 30);
      continue;
    }
    EXPECT_EQ(result["frameRate"], c.fps);
    EXPECT_EQ(result["previousFrameRate"], QJsonValue(30));
    EXPECT_TRUE(result["note"].toString().contains(c.inNote))
        << result["note"].toString().toStdString();
    EXPECT_EQ(doc().frameRate, c.fps.toDouble());
  }
}

TEST_F(EditToolTest, TrackLocksAreStoredAsGiven) {
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject expected;
  } cases[] = {
      {"lock V1",
       {{"kind", "video"}, {"track", 0}, {"locked", true}},
       {{"ok", true}, {"track", "V1"}, {"locked", true}, {"lockedVideoTracks", QJsonArray{0}}}},
      {"fraction truncates",
       {{"kind", "video"}, {"track", 1.9}, {"locked", true}},
       {{"ok", true}, {"track", "V2"}, {"locked", true}, {"lockedVideoTracks", QJsonArray{0, 1}}}},
      {"beyond the track count",
       {{"kind", "audio"}, {"track", 12}, {"locked", true}},
       {{"ok", true}, {"track", "A13"}, {"locked", true}, {"lockedAudioTracks", QJsonArray{12}}}},
      {"unlock what is not locked",
       {{"kind", "audio"}, {"track", 3}, {"locked", false}},
       {{"ok", true}, {"track", "A4"}, {"locked", false}, {"lockedAudioTracks", QJsonArray{12}}}},
      {"capital kind",
       {{"kind", "Video"}, {"track", 0}, {"locked", true}},
       err("kind must be 'video' or 'audio'")},
      {"negative track before the kind",
       {{"kind", "lane"}, {"track", -1}, {"locked", true}},
       err("track must be 0 or greater")},
      {"text Boolean",
       {{"kind", "video"}, {"track", 0}, {"locked", "true"}},
       err("kind ('video' or 'audio'), track, and locked required")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("set_track_lock", c.input), c.expected);
  }
  EXPECT_EQ(doc().lockedVideoTracks, (QSet<qint64>{0, 1}));
  EXPECT_EQ(undoSteps(), 3);  // the unlock of an open track changed nothing
}

struct NewProject : EditToolTest {
  QTemporaryDir root;
  QString data = root.path() + QStringLiteral("/data");
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  RecentProjects recents{defaults};
  NotificationHub hub;
  std::unique_ptr<ProjectPersistence> persistence;

  void SetUp() override {
    EditToolTest::SetUp();
    ProjectPersistence::Options o;
    o.debounceMs = 40;
    o.retryDelaysMs = {30};
    o.saveOnQuit = false;
    o.saveOnTermination = false;
    o.defaults = &defaults;
    o.recents = &recents;
    o.hub = &hub;
    o.dataRoot = data;
    o.localNow = [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 0)); };
    persistence = std::make_unique<ProjectPersistence>(store, o);
  }
  void TearDown() override {
    TestSupport::waitUntil([&] { return !persistence->isAutosaving(); }, 10000);
    FileWrites::setFaultHook({});
    EditToolTest::TearDown();
  }
  QJsonObject startNew(const QJsonObject& input) {
    return AgentTestSupport::await(
               ToolDispatch::run(ToolContext{&store, nullptr, nullptr, persistence.get()},
                                 "new_project", input))
        .json.toObject();
  }
  ProjectState work(const QString& name) {
    ProjectState s;
    s.name = name;
    s.clips = {clip(0, 5)};
    return s;
  }
};

TEST_F(NewProject, UnsavedWorkIsKeptUnderADatedNameFirst) {
  load(work("Trip"));
  store.mutate([](ProjectState& s) { s.clips.append(clip(5, 2)); });
  const QJsonObject result = startNew({{"name", "Next"}});
  EXPECT_EQ(result["ok"], QJsonValue(true));
  EXPECT_EQ(result["project"], QJsonValue("Next"));
  const QString kept = result["previousProjectSavedTo"].toString();
  ASSERT_FALSE(kept.isEmpty());
  EXPECT_TRUE(kept.startsWith(persistence->projectsFolder()));
  EXPECT_EQ(ProjectFile::load(kept).state.clips.size(), 2);
  EXPECT_EQ(doc().name, QStringLiteral("Next"));
  EXPECT_TRUE(doc().clips.isEmpty());
  store.undo();  // nothing to undo into
  EXPECT_TRUE(doc().clips.isEmpty());
}

TEST_F(NewProject, TheBoundProjectFileIsBroughtUpToDate) {
  const QString file = root.path() + QStringLiteral("/Trip.qor");
  ProjectFile::save(work("Trip"), file);
  persistence->open(file);
  store.mutate([](ProjectState& s) { s.name = QStringLiteral("Trip, latest"); });
  const QJsonObject result = startNew({{"name", ""}});
  EXPECT_EQ(result["project"], QJsonValue("New project"));
  EXPECT_FALSE(result.contains("previousProjectSavedTo"));
  EXPECT_EQ(ProjectFile::load(file).state.name, QStringLiteral("Trip, latest"));
  EXPECT_FALSE(persistence->currentURL());
}

TEST_F(NewProject, PlaybackIsPausedBeforeTheDocumentIsReplaced) {
  PlaybackController playback;
  playback.attach(store);
  load(work("Trip"));
  playback.togglePlayback();
  ASSERT_TRUE(playback.isPlaying());
  const QJsonObject result =
      AgentTestSupport::await(
          ToolDispatch::run(ToolContext{&store, &playback, nullptr, persistence.get()},
                            "new_project", {{"name", "Next"}}))
          .json.toObject();
  EXPECT_EQ(result["ok"], QJsonValue(true));
  EXPECT_FALSE(playback.isPlaying());
  EXPECT_TRUE(doc().clips.isEmpty());
}

TEST_F(NewProject, AFailedSaveReplacesNothing) {
  load(work("Trip"));
  FileWrites::setFaultHook([](const QString&) {
    return std::optional(DiskGuard::SystemError{ENOSPC, FileWrites::describe(ENOSPC)});
  });
  const ProjectState before = doc();
  const QJsonObject result = startNew({});
  EXPECT_TRUE(result["error"].toString().startsWith("Couldn't save the open project"));
  EXPECT_EQ(doc(), before);
}

TEST_F(EditToolTest, NewProjectIsRefusedWithoutADocumentController) {
  load(ProjectState());
  const ProjectState before = doc();
  EXPECT_EQ(run("new_project", {{"name", "X"}}),
            err("Project management isn't available in this session"));
  EXPECT_EQ(doc(), before);
}

}  // namespace
