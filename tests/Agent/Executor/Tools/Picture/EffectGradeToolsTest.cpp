// "add_clip_effect", "update_clip_effect", "remove_clip_effect",
// "set_clip_grade" and the subject hand-off: refusals, locks, placement,
// what one call writes and the undo steps it records.

#include "Agent/Executor/Tools/ToolHarness.h"
#include "Engine/Effects/CubeLUT.h"
#include "support/RecordBuilders.h"

namespace {

using namespace tooltest;

VideoClip footageClip(double start, qint64 track = 0) {
  return RecordBuilders::videoClip(start, 4, track, RecordBuilders::mediaUrl("shot.mov"), "shot");
}

ClipEffect stage(ClipEffect::Kind kind) {
  ClipEffect e = ClipEffect::make(kind);
  e.id = QUuid::createUuid();
  return e;
}

TEST(EffectTools, AddRefusesWithoutWriting) {
  Harness h;
  ProjectState s;
  s.clips.append(footageClip(0));
  h.load(s);
  const QString id = idOf(s.clips.at(0).id);
  const QString kinds =
      "kind must be one of: grade, curves, hueShift, grain, glow, halation, chromaAb, vignette, "
      "blur";
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"no clip", {{"kind", "grain"}}, "clipId required"},
      {"wrong case", {{"clipId", id}, {"kind", "Curves"}}, kinds},
      {"unknown", {{"clipId", id}, {"kind", "unknown"}}, kinds},
      {"no kind", {{"clipId", id}}, kinds},
      {"one curve point",
       {{"clipId", id},
        {"kind", "curves"},
        {"curves", QJsonObject{{"master", QJsonArray{QJsonObject{{"x", 0.5}, {"y", 0.6}}}}}}},
       "curves needs at least two points on a channel — pass curves:{master:[{x,y},...]}"},
      {"blur without radius", {{"clipId", id}, {"kind", "blur"}}, "blur needs blurRadius above 0"},
      {"lower-case id",
       {{"clipId", id.toLower()}, {"kind", "grain"}},
       "Clip not found, or its track is locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(h.run("add_clip_effect", c.input)), c.error);
  }
  EXPECT_EQ(h.undoSteps(), 0);
  EXPECT_TRUE(h.store.state().clips.at(0).effects.isEmpty());
}

TEST(EffectTools, AddToAllSkipsLockedTracks) {
  Harness h;
  ProjectState s;
  s.clips.append(footageClip(0));
  s.clips.append(footageClip(4, 1));
  s.clips.append(footageClip(8, 2));
  s.lockedVideoTracks = {1};
  h.load(s);
  const QJsonObject result =
      h.run("add_clip_effect", {{"clipId", "all"}, {"kind", "vignette"}, {"vignetteAmount", 50}});
  EXPECT_EQ(result.value("clipsAffected").toInt(), 2);
  EXPECT_EQ(result.value("note"),
            "Each clip got its own stage; read get_project_state for their ids.");
  const ProjectState& after = h.store.state();
  ASSERT_EQ(after.clips.at(0).effects.size(), 1);
  EXPECT_TRUE(after.clips.at(1).effects.isEmpty());
  ASSERT_EQ(after.clips.at(2).effects.size(), 1);
  EXPECT_EQ(result.value("effectId"), idOf(after.clips.at(0).effects.at(0).id));
  EXPECT_NE(after.clips.at(0).effects.at(0).id, after.clips.at(2).effects.at(0).id);
  EXPECT_EQ(h.undoSteps(), 1);

  const QJsonObject one =
      h.run("add_clip_effect", {{"clipId", idOf(s.clips.at(0).id)}, {"kind", "grain"}});
  EXPECT_EQ(one.value("note"),
            "Stage grain appended. Order matters — chains render in list order.");

  h.load(ProjectState{});
  EXPECT_EQ(errorOf(h.run("add_clip_effect", {{"clipId", "all"}, {"kind", "grain"}})),
            "Clip not found, or its track is locked");
}

TEST(EffectTools, UpdateMovesWithinTheChain) {
  Harness h;
  struct Case {
    QJsonValue index;
    int landed;
  };
  for (const Case& c : {Case{99, 2}, Case{-5, 0}, Case{1.9, 1}}) {
    SCOPED_TRACE(c.index.toDouble());
    ProjectState s;
    VideoClip v = footageClip(0);
    v.effects = {stage(ClipEffect::Kind::grain), stage(ClipEffect::Kind::vignette),
                 stage(ClipEffect::Kind::glow)};
    s.clips.append(v);
    h.load(s);
    const QUuid moved = v.effects.at(1).id;
    const QJsonObject result =
        h.run("update_clip_effect",
              {{"clipId", idOf(v.id)}, {"effectId", idOf(moved)}, {"index", c.index}});
    EXPECT_EQ(result, (QJsonObject{{"ok", true}, {"index", c.landed}}));
    EXPECT_EQ(h.store.state().clips.at(0).effects.at(c.landed).id, moved);
  }
  EXPECT_EQ(errorOf(h.run("update_clip_effect", {{"clipId", "all"}, {"effectId", "x"}})),
            "No such effect on that clip, or its track is locked");
  EXPECT_EQ(errorOf(h.run("update_clip_effect", {{"clipId", "x"}})),
            "clipId and effectId required");
}

TEST(EffectTools, RemoveAllClearsTheChainAndTheBaseGrade) {
  Harness h;
  ProjectState s;
  VideoClip staged = footageClip(0);
  staged.grade.exposure = 1;
  staged.effects = {stage(ClipEffect::Kind::grain), stage(ClipEffect::Kind::vignette)};
  VideoClip bare = footageClip(4);
  bare.grade.exposure = 1;
  s.clips = {staged, bare};
  h.load(s);
  EXPECT_EQ(h.run("remove_clip_effect", {{"clipId", idOf(staged.id)}, {"effectId", "all"}}),
            (QJsonObject{{"ok", true}, {"removed", 2}}));
  EXPECT_EQ(h.store.state().clips.at(0).grade, GradeSettings{});
  EXPECT_EQ(h.undoSteps(), 1);
  // A clip without stages: nothing changes, the error says so.
  EXPECT_EQ(errorOf(h.run("remove_clip_effect", {{"clipId", idOf(bare.id)}, {"effectId", "all"}})),
            "No such effect, or its track is locked");
  EXPECT_EQ(h.store.state().clips.at(1).grade.exposure, 1);
  EXPECT_EQ(h.undoSteps(), 1);
}

TEST(GradeTools, SetClipGradeReadsAndClampsItsKeys) {
  Harness h;
  ProjectState s;
  s.clips.append(footageClip(0));
  h.load(s);
  const QString id = idOf(s.clips.at(0).id);
  const auto grade = [&] { return h.store.state().clips.at(0).primaryGrade(); };
  EXPECT_EQ(h.run("set_clip_grade", {{"clipId", id}, {"exposure", 6}, {"lutMix", -10}}),
            (QJsonObject{{"ok", true}}));
  EXPECT_EQ(grade().exposure, 4);
  EXPECT_EQ(grade().lutMix, 0);
  for (const char* log : {"S-Log3", "SLOG3"}) {
    h.run("set_clip_grade", {{"clipId", id}, {"input", log}});
    EXPECT_EQ(grade().input, CameraLog::slog3) << log;
  }
  h.run("set_clip_grade", {{"clipId", id}, {"input", "hlg"}});
  EXPECT_FALSE(grade().input);
  h.run("set_clip_grade", {{"clipId", id}, {"shadowsHex", "#1E6F7A"}});
  EXPECT_EQ(grade().wheels.shadows,
            ColorWheels::offset(0x1E / 255.0, 0x6F / 255.0, 0x7A / 255.0, 25));
  const ColorWheels::Wheel pushed = grade().wheels.shadows;
  h.run("set_clip_grade", {{"clipId", id}, {"shadowsHex", "teal"}});
  EXPECT_EQ(grade().wheels.shadows, pushed);

  // A LUT that is not loaded: an error naming list_luts, nothing written.
  const qsizetype steps = h.undoSteps();
  const QString missing =
      errorOf(h.run("set_clip_grade", {{"clipId", id}, {"lutName", "Nope"}, {"exposure", 1}}));
  EXPECT_TRUE(missing.contains("list_luts")) << missing.toStdString();
  EXPECT_EQ(grade().exposure, 4);
  EXPECT_EQ(h.undoSteps(), steps);
  EXPECT_EQ(h.run("set_clip_grade", {{"clipId", id}, {"lutName", "Warm Film"}}),
            (QJsonObject{{"ok", true}}));
  EXPECT_EQ(grade().lutName, "Warm Film");

  EXPECT_EQ(errorOf(h.run("set_clip_grade", {})), "clipId required");
  EXPECT_EQ(errorOf(h.run("set_clip_grade", {{"clipId", id.toLower()}})),
            "Clip not found, or its track is locked");
}

}  // namespace
