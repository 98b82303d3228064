// Speed, sound, transform, opacity and blend of one clip: limits, lookups,
// locks, and undo steps only for calls that change something.

#include "Agent/Executor/Tools/EditToolFixture.h"

namespace {

using namespace tooltest;

struct ClipProperties : EditToolTest {
  VideoClip a = clip(0, 4);
  VideoClip b = clip(4, 2, 0, "b.mov");
  VideoClip above = clip(5, 3, 1, "c.mov");
  AudioClip music = sound(0, 10, 1, "m.wav");
  MotionClip title;
  ProjectState base;

  void SetUp() override {
    EditToolTest::SetUp();
    title.track = 2;
    MotionLayer first;
    first.opacity = 1;
    MotionLayer second;
    second.opacity = 0.4;
    title.spec.layers = {first, second};
    ProjectState s;
    s.clips = {a, b, above};
    s.audio = {music};
    s.motions = {title};
    base = s;
    load(s);
  }
};

TEST_F(ClipProperties, SpeedRescalesTheClipAndOnlyALongerClipPushesLaterItems) {
  struct Case {
    const char* name;
    QJsonValue speed;
    QJsonObject expected;
    double length;  // of a afterwards
    double bStart;
  } cases[] = {
      {"0.05 is refused", 0.05, err("clipId and speed (0.05..16) required"), 4, 4},
      {"16 is accepted", 16, {{"ok", true}}, 0.25, 4},
      {"half speed doubles the length and pushes later items", 0.5, {{"ok", true}}, 8, 8},
      {"double speed leaves the freed time empty", 2, {{"ok", true}}, 2, 4},
      {"text is no speed", "2", err("speed must be a number"), 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(base);
    EXPECT_EQ(run("set_clip_speed", {{"clipId", idOf(a.id)}, {"speed", c.speed}}), c.expected);
    EXPECT_DOUBLE_EQ(clipWith(a.id).effectiveDuration(), c.length);
    EXPECT_DOUBLE_EQ(clipWith(b.id).timelineStart, c.bStart);
    EXPECT_DOUBLE_EQ(clipWith(above.id).timelineStart, c.bStart == 8 ? 9 : 5);
  }
}

TEST_F(ClipProperties, SpeedFoldsASameFileLinkedSoundIntoTheClip) {
  struct Case {
    const char* name;
    const char* soundFile;
    bool lockLane;
    double speed;
    bool folded;
  } cases[] = {
      {"same file, open lane", "a.mov", false, 2, true},
      {"locked lane", "a.mov", true, 2, false},
      {"another file", "v.wav", false, 2, false},
      {"back to 1 folds nothing", "a.mov", false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoClip v = clip(0, 4);
    v.speed = c.speed == 1 ? 2 : 1;
    AudioClip s = sound(0, 4, 0, c.soundFile);
    s.volume = 0.5;
    s.fadeIn = 1;
    s.isMuted = true;
    v.linkID = s.linkID = QUuid::createUuid();
    ProjectState d;
    d.clips = {v};
    d.audio = {s};
    if (c.lockLane) d.lockedAudioTracks = {0};
    load(d);
    run("set_clip_speed", {{"clipId", idOf(v.id)}, {"speed", c.speed}});
    EXPECT_EQ(doc().audio.isEmpty(), c.folded);
    const VideoClip& after = clipWith(v.id);
    EXPECT_EQ(after.volume, c.folded ? 0.5 : 1);
    EXPECT_EQ(after.isMuted, c.folded);
    EXPECT_EQ(after.linkID.has_value(), !c.folded);
  }
}

TEST_F(ClipProperties, AudioClampsAndRecordsOnlyRealChanges) {
  struct Case {
    const char* name;
    QJsonObject input;
    double volume, gainDb, fadeIn;
    bool muted;
    qsizetype steps;
  } cases[] = {
      {"values clamped",
       {{"volume", 1.4}, {"gainDb", 55}, {"fadeInSeconds", -1}},
       1,
       40,
       0,
       false,
       1},  // volume 1 and fade 0 already; the gain changes
      {"text mute is ignored", {{"muted", "yes"}, {"volume", 0.3}}, 0.3, 0, 0, false, 1},
      {"only the id", {}, 1, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(base);
    QJsonObject input = c.input;
    input.insert("clipId", idOf(music.id));
    EXPECT_EQ(run("set_clip_audio", input), (QJsonObject{{"ok", true}}));
    const AudioClip& after = soundWith(music.id);
    EXPECT_EQ(after.volume, c.volume);
    EXPECT_EQ(after.gainDb, c.gainDb);
    EXPECT_EQ(after.fadeIn, c.fadeIn);
    EXPECT_EQ(after.isMuted, c.muted);
    EXPECT_EQ(undoSteps(), c.steps);
  }
}

TEST_F(ClipProperties, NoMatchRecordsNoUndoStep) {
  const QString unknown = idOf(QUuid::createUuid());
  struct Case {
    const char* tool;
    QJsonObject input;
    QJsonObject expected;
  } cases[] = {
      {"set_clip_audio", {{"clipId", unknown}, {"volume", 0.2}}, err("Clip not found")},
      {"set_clip_audio", {{"clipId", idOf(a.id).toLower()}}, err("Clip not found")},
      {"set_clip_opacity",
       {{"clipId", unknown}, {"opacity", 0.5}},
       err("Clip not found, or its track is locked")},
      {"set_clip_opacity",
       {{"clipId", idOf(a.id).toLower()}, {"opacity", 0.5}},
       err("Clip not found, or its track is locked")},
      {"set_clip_blend",
       {{"clipId", idOf(title.id)}, {"mode", "screen"}},
       err("Footage clip not found, or its track is locked")},
      {"set_clip_blend",
       {{"clipId", idOf(a.id)}, {"mode", "Screen"}},
       err("clipId and mode required; mode is one of: normal, screen, multiply, overlay, "
           "softLight, add")},
      {"set_clip_transform",
       {{"clipId", idOf(music.id)}, {"scale", 2}},
       err("No clip with that id")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + QJsonDocument(c.input).toJson().toStdString());
    EXPECT_EQ(run(c.tool, c.input), c.expected);
    EXPECT_EQ(undoSteps(), 0);
  }
}

TEST_F(ClipProperties, LockedTracksRefuse) {
  ProjectState s = doc();
  s.lockedVideoTracks = {0, 2};
  s.lockedAudioTracks = {1};
  load(s);
  EXPECT_EQ(run("set_clip_speed", {{"clipId", idOf(a.id)}, {"speed", 2}}),
            err("That clip's track is locked"));
  EXPECT_EQ(run("set_clip_audio", {{"clipId", idOf(music.id)}, {"volume", 0.1}}),
            err("That clip's track is locked"));
  EXPECT_EQ(run("set_clip_transform", {{"clipId", idOf(a.id)}, {"scale", 2}}),
            err("That clip is on a locked track"));
  EXPECT_EQ(run("set_clip_opacity", {{"clipId", idOf(a.id)}, {"opacity", 0.5}}),
            err("Clip not found, or its track is locked"));
  EXPECT_EQ(run("set_clip_opacity", {{"clipId", idOf(title.id)}, {"opacity", 0.5}}),
            err("Clip not found, or its track is locked"));
  EXPECT_EQ(run("set_clip_blend", {{"clipId", idOf(a.id)}, {"mode", "add"}}),
            err("Footage clip not found, or its track is locked"));
  EXPECT_EQ(doc(), s);
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(ClipProperties, OpacityWarnsWhenInvisibleAndScalesMotionLayers) {
  struct Case {
    const char* name;
    QJsonValue opacity;
    double stored;
    bool warning;
  } cases[] = {{"0.05 warns", 0.05, 0.05, true},
               {"0.06 does not", 0.06, 0.06, false},
               {"-3 stores 0", -3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject result =
        run("set_clip_opacity", {{"clipId", idOf(a.id)}, {"opacity", c.opacity}});
    EXPECT_EQ(result["opacity"].toDouble(), c.stored);
    EXPECT_EQ(result.contains("warning"), c.warning);
    EXPECT_EQ(clipWith(a.id).opacity, c.stored);
  }
  const QJsonObject result =
      run("set_clip_opacity", {{"clipId", idOf(title.id)}, {"opacity", 0.7}});
  EXPECT_EQ(result["ok"], QJsonValue(true));
  EXPECT_TRUE(result.contains("note"));
  const QList<MotionLayer>& layers = doc().motions[0].spec.layers;
  EXPECT_DOUBLE_EQ(layers[0].opacity, 0.7);
  EXPECT_DOUBLE_EQ(layers[1].opacity, 0.4 * 0.7);
}

TEST_F(ClipProperties, BlendTakesExactModeNames) {
  EXPECT_EQ(run("set_clip_blend", {{"clipId", idOf(a.id)}, {"mode", "softLight"}}),
            (QJsonObject{{"ok", true}, {"mode", "softLight"}}));
  EXPECT_EQ(clipWith(a.id).blendMode, BlendMode::softLight);
  EXPECT_EQ(undoSteps(), 1);
  run("set_clip_blend", {{"clipId", idOf(a.id)}, {"mode", "softLight"}});
  EXPECT_EQ(undoSteps(), 1);
}

ClipTransform placed(double scale, double x = 0) {
  ClipTransform t;
  t.scale = scale;
  t.x = x;
  return t;
}

TEST_F(ClipProperties, TransformClampsAndKeepsAnimationItWasNotAskedToChange) {
  ClipTransform moved;
  moved.scale = 1.2;
  moved.x = 0.1;
  ClipTransform followed;
  followed.keyframes = QList<ClipTransform::Keyframe>{{0, 1.5, 0.1, 0}, {2, 1.5, -0.1, 0}};
  struct Case {
    const char* name;
    std::optional<ClipTransform> before;
    QJsonObject input;
    std::optional<ClipTransform> after;  // compared field by field below
    bool keyframesKept;
  } cases[] = {
      {"scale 1 keeps x", moved, {{"scale", 1}}, placed(1, 0.1), false},
      {"back to the identity stores none", moved, {{"scale", 1}, {"x", 0}}, std::nullopt, false},
      {"scale 0.5 stores 1", std::nullopt, {{"scale", 0.5}, {"x", 0.2}}, placed(1, 0.2), false},
      {"scale 9 stores 6", std::nullopt, {{"scale", 9}}, placed(6), false},
      {"a rotation keeps subject-following keyframes",
       followed,
       {{"rotateDeg", 5}},
       std::nullopt,
       true},
      {"a new scale drops them", followed, {{"scale", 2}}, placed(2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = base;
    s.clips[0].transform = c.before;
    load(s);
    const QJsonObject result = run("set_clip_transform", [&] {
      QJsonObject input = c.input;
      input.insert("clipId", idOf(a.id).toLower());  // parsed as a UUID: either case
      return input;
    }());
    EXPECT_EQ(result["ok"], QJsonValue(true));
    const std::optional<ClipTransform>& stored = clipWith(a.id).transform;
    if (c.keyframesKept) {
      ASSERT_TRUE(stored && stored->keyframes);
      EXPECT_EQ(*stored->keyframes, *followed.keyframes);
      EXPECT_EQ(stored->rotateDeg, 5);
      continue;
    }
    EXPECT_EQ(stored, c.after);
  }
}

TEST_F(ClipProperties, TransformRampEndsWithinTheScaleRange) {
  const QJsonObject result =
      run("set_clip_transform",
          {{"clipId", idOf(a.id)}, {"scale", 1.5}, {"animate", QJsonObject{{"toScale", 8}}}});
  EXPECT_EQ(result["animating"], (QJsonObject{{"toScale", 6.0}, {"fromSec", 0.0}, {"toSec", 4.0}}));
  ASSERT_TRUE(clipWith(a.id).transform && clipWith(a.id).transform->ramp);
  EXPECT_EQ(clipWith(a.id).transform->ramp->easing, QStringLiteral("easeInOut"));
  EXPECT_EQ(result["note"], QJsonValue("Verify with capture_frame inside this clip's time range."));
}

// A ramp without "endSec" ends with the clip's source, the speed read as
// the timeline plays it (0 or below plays at 1).
TEST_F(ClipProperties, TransformRampEndsWithTheSourceAtAnySpeed) {
  for (const double speed : {2.0, 0.0, -1.0}) {
    SCOPED_TRACE(speed);
    ProjectState s = base;
    s.clips[0].speed = speed;
    load(s);
    const QJsonObject result =
        run("set_clip_transform", {{"clipId", idOf(a.id)}, {"animate", QJsonObject{}}});
    EXPECT_DOUBLE_EQ(result["animating"].toObject()["toSec"].toDouble(), 4);
  }
}

}  // namespace
