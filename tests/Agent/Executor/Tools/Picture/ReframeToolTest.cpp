// "reframe_clip" on small movies made at test time: what it refuses and what
// a refusal leaves (the canvas included), the upright size of a turned phone
// recording, and the transform and note a centred, a tracked and an
// untracked clip get.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Edit/EditFixtures.h"
#include "Platform/Media/AssetCache.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Movies of the tests, each made once per process.
struct ReframeMovies {
  QTemporaryDir dir;

  QString made(const QString& name, const QStringList& args) {
    const QString path = dir.filePath(name);
    if (!QFile::exists(path) &&
        !TestSupport::runFfmpeg(args + QStringList{"-c:v", "libx264", "-preset", "ultrafast",
                                                   "-pix_fmt", "yuv420p", path}))
      return QString();
    return path;
  }
  // 2 s of flat grey, 320 × 180: nothing to find.
  QString grey() {
    return made("grey.mp4",
                {"-f", "lavfi", "-i", "color=c=0x808080:size=320x180:rate=10", "-t", "2"});
  }
  // 2 s of the astronaut portrait on the right of a 640 × 360 dark frame;
  // with `firstSecond`, the portrait leaves after 1.2 s.
  QString portrait(bool firstSecond = false) {
    return made(
        firstSecond ? "portrait-then-dark.mp4" : "portrait.mp4",
        {"-f", "lavfi", "-i", "color=c=0x202830:size=640x360:rate=10", "-loop", "1", "-i",
         QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg"), "-filter_complex",
         QStringLiteral("[1:v]scale=320:320[p];[0:v][p]overlay=x=300:y=20") +
             (firstSecond ? QStringLiteral(":enable='lt(t,1.2)'") : QString()),
         "-t", "2"});
  }
  // A phone recording: stored 1920 × 1080, shown turned a quarter (its
  // display matrix), so upright it is 1080 × 1920.
  QString phone() {
    const QString stored =
        made("stored.mp4", {"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=5", "-t", "2"});
    const QString path = dir.filePath("phone.mp4");
    if (stored.isEmpty() ||
        (!QFile::exists(path) && !TestSupport::runFfmpeg({"-i", stored, "-c", "copy",
                                                          "-metadata:s:v:0", "rotate=90", path})))
      return QString();
    return path;
  }
  // Bytes that are no movie.
  QString broken() {
    const QString path = dir.filePath("broken.mp4");
    MediaFiles::writeAll(path, QByteArray(4096, 'x'));
    return path;
  }
};

ReframeMovies& movies() {
  static ReframeMovies m;
  return m;
}

class ReframeToolTest : public tooltest::EditToolTest {
 protected:
  VideoClip subject;
  AudioClip voice = tooltest::sound(0, 2);

  void SetUp() override {
    tooltest::EditToolTest::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    AssetCache::clear();
  }

  // One clip of `file` (2 s from its start) on V1, its sound on A1.
  void loadClip(const QString& file) {
    ASSERT_FALSE(file.isEmpty());
    subject = RecordBuilders::videoClip(0, 2, 0, QUrl::fromLocalFile(file), QStringLiteral("shot"));
    ProjectState s;
    s.clips = {subject};
    s.audio = {voice};
    load(s);
  }
  // The tool on the loaded clip (or on the "clipId" given).
  QJsonObject reframe(QJsonObject input) {
    if (!input.contains("clipId")) input.insert("clipId", tooltest::idOf(subject.id));
    return run("reframe_clip", input);
  }
  const ClipTransform& framedBy() const {
    const auto& t = clipWith(subject.id).transform;
    if (!t) throw std::runtime_error("the clip has no transform");
    return *t;
  }
};

TEST_F(ReframeToolTest, RefusalsChangeNothingTheCanvasIncluded) {
  loadClip(movies().grey());
  ProjectState locked = doc();
  locked.lockedVideoTracks = {0};
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject expected;
    bool lockTrack = false;
  };
  const QList<Case> cases{
      {"no id",
       {{"clipId", QJsonValue()}, {"ratio", "9:16"}},
       tooltest::err("No clip with that id")},
      {"a number", {{"clipId", 7}, {"ratio", "9:16"}}, tooltest::err("No clip with that id")},
      {"not a UUID",
       {{"clipId", "clip-1"}, {"ratio", "9:16"}},
       tooltest::err("No clip with that id")},
      {"an audio item's id",
       {{"clipId", tooltest::idOf(voice.id)}, {"ratio", "9:16"}},
       tooltest::err("No clip with that id")},
      {"a ratio of no canvas",
       {{"clipId", tooltest::idOf(subject.id)}, {"ratio", "21:9"}},
       tooltest::err("ratio must be 16:9, 9:16, 1:1, or 4:3")},
      {"a locked track",
       {{"clipId", tooltest::idOf(subject.id)}, {"ratio", "9:16"}},
       tooltest::err("That clip is on a locked track"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lockTrack) load(locked);
    const ProjectState before = doc();
    const qint64 revision = store.revision();
    EXPECT_EQ(reframe(c.input), c.expected);
    EXPECT_EQ(doc(), before);
    EXPECT_EQ(store.revision(), revision);
  }
}

TEST_F(ReframeToolTest, AnUnreadableClipLeavesTheCanvasAsItWas) {
  for (const QString& file : {movies().broken(), QStringLiteral("/nonexistent/shot.mov")}) {
    SCOPED_TRACE(file.toStdString());
    loadClip(file);
    const ProjectState before = doc();
    EXPECT_EQ(reframe({{"ratio", "9:16"}}),
              (QJsonObject{{"error", "Could not read the clip's video track"},
                           {"cause", "unreadable"},
                           {"retryable", false}}));
    EXPECT_EQ(doc(), before);
    EXPECT_EQ(doc().ratio, CanvasRatio::wide);
    EXPECT_EQ(undoSteps(), 0);
  }
}

TEST_F(ReframeToolTest, APhoneClipIsMeasuredUpright) {
  loadClip(movies().phone());
  // Upright 1080 × 1920 on the 1080 × 1920 canvas: it already covers it.
  const QJsonObject result = reframe({{"ratio", "9:16"}, {"mode", "center"}});
  EXPECT_EQ(result.value("clipSize").toString(), "1080x1920")
      << result.value("error").toString().toStdString();
  EXPECT_EQ(result.value("scale").toDouble(), 1);
  EXPECT_EQ(result.value("panRange").toDouble(), 0);
  ASSERT_TRUE(clipWith(subject.id).transform);
  EXPECT_EQ(framedBy().scale, 1);
  EXPECT_EQ(framedBy().keyframes, (QList<ClipTransform::Keyframe>{{0, 1, 0, 0}, {2, 1, 0, 0}}));
}

TEST_F(ReframeToolTest, ACentreCropReadsNoFrameAndKeepsRotationAndFlips) {
  loadClip(movies().grey());
  ClipTransform before;
  before.rotateDeg = 90;
  before.flipH = true;
  before.ramp = ClipTransform::Ramp{};
  before.keyframes = QList<ClipTransform::Keyframe>{{0, 2, 0.1, 0}, {1, 2, -0.1, 0}};
  ProjectState s = doc();
  s.clips[0].transform = before;
  load(s);
  EditFixtures::CheckEveryStep checked(store);

  const QJsonObject result = reframe({{"ratio", "9:16"}, {"mode", "center"}});
  EXPECT_EQ(result.value("ok"), true) << result.value("error").toString().toStdString();
  EXPECT_EQ(result.value("clipId").toString(), tooltest::idOf(subject.id));
  EXPECT_EQ(result.value("canvas").toString(), "9:16");
  EXPECT_EQ(result.value("clipSize").toString(), "320x180");
  EXPECT_EQ(result.value("scale").toDouble(), 3.16);
  EXPECT_EQ(result.value("panRange").toDouble(), 1.08);
  EXPECT_EQ(result.value("samples").toInt(), 5);  // 0, 0.5, 1, 1.5, 2
  EXPECT_EQ(result.value("tracked").toInt(), 0);
  EXPECT_EQ(result.value("keyframes").toInt(), 2);  // one position: its first and last sample
  EXPECT_EQ(result.value("subjectTravel").toDouble(), 0);
  EXPECT_EQ(result.value("note").toString(), "Centre crop, no tracking.");
  const QJsonArray path = result.value("path").toArray();
  ASSERT_EQ(path.size(), 5);
  EXPECT_EQ(path[4].toObject(),
            (QJsonObject{{"t", 2}, {"cx", 0.5}, {"cy", 0.5}, {"via", "center"}}));

  // The whole transform is replaced: the ramp and old keyframes go, the
  // rotation and flip stay.
  const ClipTransform& t = framedBy();
  EXPECT_EQ(t.scale, 3.16);
  EXPECT_EQ(t.rotateDeg, 90);
  EXPECT_TRUE(t.flipH);
  EXPECT_FALSE(t.ramp);
  ASSERT_TRUE(t.keyframes);
  EXPECT_EQ(*t.keyframes, (QList<ClipTransform::Keyframe>{{0, 3.16, 0, 0}, {2, 3.16, 0, 0}}));

  // Two undo steps: the transform, then the ratio.
  EXPECT_EQ(undoSteps(), 2);
  store.undo();
  EXPECT_EQ(doc().ratio, CanvasRatio::vertical);
  EXPECT_EQ(clipWith(subject.id).transform, before);
  store.undo();
  EXPECT_EQ(doc().ratio, CanvasRatio::wide);
  EXPECT_EQ(checked.steps(), 4);
}

TEST_F(ReframeToolTest, TheNoteSaysHowTheSubjectWasFound) {
  // The portrait on the right of its frame for 1.2 s, then the dark frame
  // alone: the first three samples find the face, the last two nothing,
  // and the crop pans right to the face (a negative offset) from the
  // first keyframe on, and stays there.
  loadClip(movies().portrait(true));
  QJsonObject result = reframe({{"ratio", "9:16"}});
  ASSERT_EQ(result.value("ok"), true) << result.value("error").toString().toStdString();
  EXPECT_EQ(result.value("samples").toInt(), 5);
  EXPECT_EQ(result.value("tracked").toInt(), 3);
  EXPECT_EQ(result.value("note").toString(),
            "Tracked 3/5 samples (face 3). Verify with capture_frame at a few points inside the "
            "clip.");
  const QJsonArray path = result.value("path").toArray();
  ASSERT_EQ(path.size(), 5);
  EXPECT_EQ(path[0].toObject().value("via").toString(), "face");
  EXPECT_EQ(path[4].toObject().value("via").toString(), "none");
  EXPECT_EQ(path[4].toObject().value("cx"), path[2].toObject().value("cx"));  // held
  // The face: x 183…272 of the 512-pixel portrait, drawn at 300 + 320/512·x
  // in the 640-pixel frame.
  EXPECT_NEAR(path[0].toObject().value("cx").toDouble(), (300 + 227.5 * 320 / 512) / 640, 0.03);
  EXPECT_LT(framedBy().x, -0.3);
  EXPECT_EQ(undoSteps(), 2);

  // Flat grey: nothing found, the transform still written and centred, on
  // the canvas the document already has (no ratio given: one undo step).
  loadClip(movies().grey());
  ProjectState vertical = doc();
  vertical.ratio = CanvasRatio::vertical;
  load(vertical);
  result = reframe({});
  ASSERT_EQ(result.value("ok"), true) << result.value("error").toString().toStdString();
  EXPECT_EQ(result.value("tracked").toInt(), 0);
  EXPECT_EQ(result.value("note").toString(),
            "No face, person, or salient subject found in any sample — the crop stays centred. "
            "Fine for graphics and cards; for a real subject, check the clip.");
  EXPECT_EQ(framedBy().scale, 3.16);
  EXPECT_EQ(framedBy().x, 0);
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(ReframeToolTest, AStopAfterTheRatioWritesNothingMore) {
  loadClip(movies().portrait());
  // The user stops the run as soon as the canvas has switched: the
  // sampling that follows is cancelled and no transform lands.
  auto stop = std::make_shared<CancelSignal>();
  QObject::connect(&store, &ProjectStore::stateChanged, stop.get(), [&] { stop->cancel(); });
  QJsonObject result;
  {
    const ToolCallCancel::Scope scope(stop);
    result = reframe({{"ratio", "9:16"}});
  }
  EXPECT_EQ(result, EditTools::stoppedError());
  EXPECT_EQ(doc().ratio, CanvasRatio::vertical);
  EXPECT_FALSE(clipWith(subject.id).transform);
  EXPECT_EQ(undoSteps(), 1);
}

}  // namespace
