// "trim_clip": head and tail trims with ripple or a kept gap, media clamps,
// the shortest clip, speech snapping, linked sound, and a clip that goes
// away while the tool waits for the speech guard.

#include "Agent/Executor/Tools/EditToolFixture.h"

namespace {

using namespace tooltest;

struct TrimTool : EditToolTest {
  // a.mov is 10 s; A plays its seconds 2 to 8 and B follows A directly.
  VideoClip a;
  VideoClip b;
  AudioClip aSound;

  void build(double speed = 1, bool linked = false, bool lockSoundLane = false,
             const char* soundFile = "a.mov") {
    a = clip(0, 6, 0, "a.mov", 2);
    a.speed = speed;
    b = clip(a.timelineEnd(), 3, 0, "b.mov");
    ProjectState s;
    s.library = {asset("a.mov", 10), asset("b.mov", 10)};
    if (linked) {
      aSound = sound(0, 6, 0, soundFile, 2);
      a.linkID = aSound.linkID = QUuid::createUuid();
      s.audio = {aSound};
      if (lockSoundLane) s.lockedAudioTracks = {0};
    }
    s.clips = {a, b};
    load(s);
  }
  QJsonObject trim(QJsonObject input) {
    input.insert("clipId", idOf(a.id));
    return run("trim_clip", input);
  }
};

TEST_F(TrimTool, LandsWhereTheEditOperationsPutTheClip) {
  const QString clampWarning = QStringLiteral(
      "The trim was clamped by a neighbor or the source length — read the landed values, not "
      "your requested ones.");
  struct Case {
    const char* name;
    double speed;
    QJsonObject input;
    double start, end, sourceStart, sourceDuration, shift;
    double bStart;
    bool note;
    bool clampWarning;
  } cases[] = {
      {"head trim ripples later items left",
       1,
       {{"sourceStart", 3}},
       0,
       5,
       3,
       5,
       -1,
       5,
       false,
       false},
      {"head trim at speed 2 removes half the source seconds",
       2,
       {{"sourceStart", 3}},
       0,
       2.5,
       3,
       5,
       -0.5,
       2.5,
       false,
       false},
      {"head trim keeping the gap",
       1,
       {{"sourceStart", 3}, {"keepGap", true}},
       1,
       6,
       3,
       5,
       0,
       6,
       true,
       false},
      {"length alone keeping the gap still notes it",
       1,
       {{"sourceDuration", 4}, {"keepGap", true}},
       0,
       4,
       2,
       4,
       0,
       6,
       true,
       false},
      {"a length of 0.05 is taken as 0.1",
       1,
       {{"sourceDuration", 0.05}},
       0,
       0.1,
       2,
       0.1,
       -5.9,
       0.1,
       false,
       false},
      {"in point before the file grows the head",
       1,
       {{"sourceStart", -2}},
       0,
       8,
       0,
       8,
       2,
       8,
       false,
       false},
      {"out point past the next clip stops at it",
       1,
       {{"sourceStart", 3}, {"sourceDuration", 20}},
       0,
       5,
       3,
       5,
       -1,
       5,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.speed);
    const QJsonObject result = trim(c.input);
    EXPECT_EQ(result["ok"], QJsonValue(true)) << result["error"].toString().toStdString();
    EXPECT_DOUBLE_EQ(result["timelineStart"].toDouble(), c.start);
    EXPECT_DOUBLE_EQ(result["timelineEnd"].toDouble(), c.end);
    EXPECT_DOUBLE_EQ(result["sourceStart"].toDouble(), c.sourceStart);
    EXPECT_DOUBLE_EQ(result["sourceDuration"].toDouble(), c.sourceDuration);
    EXPECT_DOUBLE_EQ(result["downstreamShiftSec"].toDouble(), c.shift);
    EXPECT_NEAR(clipWith(b.id).timelineStart, c.bStart, 1e-9);
    EXPECT_EQ(result.contains("note"), c.note);
    EXPECT_EQ(result["warnings"].toArray().contains(clampWarning), c.clampWarning);
    EXPECT_FALSE(result.contains("snappedToSpeech"));
    EXPECT_EQ(undoSteps(), 1);
    store.undo();
    EXPECT_EQ(doc().clips.toList(), (QList<VideoClip>{a, b}));
  }
}

TEST_F(TrimTool, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  } cases[] = {
      {"in point past the unchanged out point",
       {{"sourceStart", 12}},
       "Requested trim leaves less than 0.1s of clip"},
      {"no clip id", {{"sourceStart", 3}}, "clipId required"},
      {"lower-case id", {{"clipId", "LOWER"}}, "Clip not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    QJsonObject input = c.input;
    if (!input.contains("clipId") && QString(c.name) != "no clip id")
      input.insert("clipId", idOf(a.id));
    if (input["clipId"] == QJsonValue("LOWER")) input["clipId"] = idOf(a.id).toLower();
    EXPECT_EQ(run("trim_clip", input), err(c.error));
    EXPECT_EQ(undoSteps(), 0);
  }
  build(1, true);
  EXPECT_EQ(run("trim_clip", {{"clipId", idOf(aSound.id)}, {"sourceStart", 3}}),
            err("Clip not found"));
  ProjectState locked = doc();
  locked.lockedVideoTracks = {0};
  load(locked);
  EXPECT_EQ(trim({{"sourceStart", 3}}), err("That clip's track is locked"));
}

TEST_F(TrimTool, LinkedSoundFollowsOnlyFromTheSameFileOnAnOpenLane) {
  const QString warning = QStringLiteral(
      "Linked audio could NOT take this trim (different source or locked lane) — check the audio "
      "under this clip.");
  struct Case {
    const char* name;
    bool linked, lockLane;
    const char* soundFile;
    bool mirrored;
    double soundSourceStart;
  } cases[] = {
      {"same file, open lane", true, false, "a.mov", true, 3},
      {"locked lane", true, true, "a.mov", false, 2},
      {"another file", true, false, "c.wav", false, 2},
      {"no link", false, false, "a.mov", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(1, c.linked, c.lockLane, c.soundFile);
    const QJsonObject result = trim({{"sourceStart", 3}});
    EXPECT_EQ(result["linkedAudioMirrored"], QJsonValue(c.mirrored));
    EXPECT_EQ(result["warnings"].toArray().contains(warning), c.linked && !c.mirrored);
    if (c.linked) {
      EXPECT_DOUBLE_EQ(soundWith(aSound.id).sourceStart, c.soundSourceStart);
    }
  }
}

TEST_F(TrimTool, UnchangedEdgesRecordNoStep) {
  build();
  const QJsonObject result = trim({{"sourceStart", 2.0004}});
  EXPECT_EQ(result["ok"], QJsonValue(true));
  EXPECT_DOUBLE_EQ(result["sourceStart"].toDouble(), 2);
  EXPECT_DOUBLE_EQ(result["downstreamShiftSec"].toDouble(), 0);
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(TrimTool, SnapsChangedEdgesIntoSpeechGaps) {
  build();
  QList<double> asked;
  soundAnswered().safeCut =
      [&asked](double t, QUrl,
               double maxShift) -> QCoro::Task<std::optional<SoundAnalysisPort::SafeCut>> {
    EXPECT_DOUBLE_EQ(maxShift, 0.75);
    asked.append(t);
    if (t < 5) co_return SoundAnalysisPort::SafeCut{3.2, true, QStringLiteral("moved 0.2")};
    co_return SoundAnalysisPort::SafeCut{t, false, std::nullopt};
  };
  const QJsonObject result = trim({{"sourceStart", 3}, {"sourceDuration", 4}});
  EXPECT_EQ(asked, (QList<double>{3, 7}));
  EXPECT_EQ(result["snappedToSpeech"],
            QJsonArray({QJsonObject{{"edge", "in"}, {"requested", 3}, {"landed", 3.2}}}));
  EXPECT_EQ(result["warnings"], QJsonArray({"in edge: moved 0.2"}));
  EXPECT_DOUBLE_EQ(clipWith(a.id).sourceStart, 3.2);
  EXPECT_NEAR(clipWith(a.id).sourceDuration, 3.8, 1e-9);

  // Both edges pulled into one word: nothing is trimmed.
  build();
  soundAnswered().safeCut = [](double, QUrl,
                               double) -> QCoro::Task<std::optional<SoundAnalysisPort::SafeCut>> {
    co_return SoundAnalysisPort::SafeCut{4.5, true, std::nullopt};
  };
  EXPECT_TRUE(trim({{"sourceStart", 4}, {"sourceDuration", 1}})["error"].toString().startsWith(
      "After snapping to speech gaps the clip would be under 0.1s"));
  EXPECT_EQ(undoSteps(), 0);
  // snapToSpeech false asks nothing.
  EXPECT_EQ(trim({{"sourceStart", 4}, {"snapToSpeech", false}})["sourceStart"], QJsonValue(4));
}

TEST_F(TrimTool, AClipRemovedDuringTheWaitIsReportedAndNothingIsRecorded) {
  build();
  soundAnswered().safeCut =
      [this](double t, QUrl, double) -> QCoro::Task<std::optional<SoundAnalysisPort::SafeCut>> {
    const QUuid gone = a.id;
    store.mutate([gone](ProjectState& s) {
      s.clips.removeIf([gone](const VideoClip& c) { return c.id == gone; });
    });
    co_return SoundAnalysisPort::SafeCut{t, false, std::nullopt};
  };
  const QJsonObject result = trim({{"sourceStart", 3}});
  EXPECT_EQ(result.keys(), QStringList{"error"});
  EXPECT_TRUE(result["error"].toString().contains("nothing was trimmed"));
  EXPECT_EQ(undoSteps(), 1);  // the removal only
}

}  // namespace
