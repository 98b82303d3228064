#include "Engine/Model/AudioClip.h"
#include "Engine/Model/VideoClip.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

constexpr const char* kMinimalVideo =
    R"({"name": "a", "sourceURL": "file:///m/a.mov", "sourceStart": 1, "sourceDuration": 4})";

GradeSettings warmGrade() {
  GradeSettings g;
  g.temperature = 20;
  return g;
}

TEST(VideoClip, MinimalObjectReadsWithDefaults) {
  const VideoClip c = VideoClip::fromJson(readerOf(kMinimalVideo));
  EXPECT_FALSE(c.id.isNull());
  EXPECT_EQ(c.sourceURL, QUrl("file:///m/a.mov"));
  VideoClip expected;
  expected.id = c.id;
  expected.name = "a";
  expected.sourceURL = QUrl("file:///m/a.mov");
  expected.sourceStart = 1;
  expected.sourceDuration = 4;
  EXPECT_EQ(c, expected);
  EXPECT_NE(VideoClip::fromJson(readerOf(kMinimalVideo)).id, c.id);
}

TEST(VideoClip, FailuresNameTheKey) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"no sourceStart", R"({"name": "a", "sourceURL": "file:///a", "sourceDuration": 4})",
       "clips[3].sourceStart: missing required key"},
      {"null name",
       R"({"name": null, "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4})",
       "clips[3].name: missing required key"},
      {"bad url",
       R"({"name": "a", "sourceURL": "file:///a b", "sourceStart": 0, "sourceDuration": 4})",
       "clips[3].sourceURL: expected a URL"},
      {"bad id",
       R"({"id": "nope", "name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4})",
       "clips[3].id: expected a UUID"},
      {"fractional track",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4, "track": 1.5})",
       "clips[3].track: expected an integer"},
      {"unknown blend",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4, "blendMode": "darken"})",
       "clips[3].blendMode: unknown blend mode \"darken\""},
      {"unknown label",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4, "label": "Moss"})",
       "clips[3].label: unknown clip label \"Moss\""},
      {"gain point without level",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4, "gain": [{"t": 0}]})",
       "clips[3].gain[0].level: missing required key"},
      {"fractional gen duration",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4,
           "genSpec": {"prompt": "p", "durationSec": 5.5, "model": "m"}})",
       "clips[3].genSpec.durationSec: expected an integer"},
      {"gen spec without model",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4,
           "genSpec": {"prompt": "p", "durationSec": 5}})",
       "clips[3].genSpec.model: missing required key"},
      {"bad effect",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4,
           "effects": [{"kind": "grade", "amount": "full"}]})",
       "clips[3].effects[0].amount: expected a number"},
      {"bad transform",
       R"({"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 4,
           "transform": {"ramp": {"toScale": "a"}}})",
       "clips[3].transform.ramp.toScale: expected a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { VideoClip::fromJson(readerOf(c.json, "clips[3]")); }), c.message);
  }
}

TEST(VideoClip, OldSingleGradeMigratesIntoTheStack) {
  const QJsonObject grade = warmGrade().toJson();
  for (const char* effects : {"missing", "null", "empty"}) {
    SCOPED_TRACE(effects);
    QJsonObject o = objectOf(kMinimalVideo);
    o.insert("grade", grade);
    if (QByteArray(effects) == "null") o.insert("effects", QJsonValue::Null);
    if (QByteArray(effects) == "empty") o.insert("effects", QJsonArray{});
    const VideoClip first = VideoClip::fromJson(JsonReader(o));
    const VideoClip second = VideoClip::fromJson(JsonReader(o));
    ASSERT_EQ(first.effects.size(), 1);
    const ClipEffect& e = first.effects.front();
    EXPECT_EQ(e.kind, ClipEffect::Kind::grade);
    EXPECT_TRUE(e.enabled);
    EXPECT_EQ(e.amount, 100);
    EXPECT_FALSE(e.mask.has_value());
    EXPECT_EQ(e.grade, warmGrade());
    EXPECT_EQ(first.grade, warmGrade());
    EXPECT_NE(e.id, second.effects.front().id);
  }

  // A stored stack is kept as is, whatever the grade.
  QJsonObject stacked = objectOf(kMinimalVideo);
  stacked.insert("grade", grade);
  ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
  stacked.insert("effects", QJsonArray{vignette.toJson()});
  const VideoClip kept = VideoClip::fromJson(JsonReader(stacked));
  EXPECT_EQ(kept.effects, QList<ClipEffect>{vignette});

  // Skin protection alone is neutral: nothing to migrate.
  GradeSettings skinOnly;
  skinOnly.skinProtect = 80;
  QJsonObject skin = objectOf(kMinimalVideo);
  skin.insert("grade", skinOnly.toJson());
  EXPECT_TRUE(VideoClip::fromJson(JsonReader(skin)).effects.isEmpty());
}

TEST(VideoClip, ProvisionalFlagIsNeverReadBack) {
  QJsonObject o = objectOf(kMinimalVideo);
  o.insert("isProvisional", true);
  const VideoClip video = VideoClip::fromJson(JsonReader(o));
  EXPECT_FALSE(video.isProvisional);
  EXPECT_EQ(video.toJson().value("isProvisional"), QJsonValue(false));

  const AudioClip audio = AudioClip::fromJson(readerOf(
      R"({"name": "m", "sourceURL": "file:///m.wav", "sourceDuration": 3, "isProvisional": true})"));
  EXPECT_FALSE(audio.isProvisional);
}

TEST(VideoClip, WritesOptionalKeysOnlyWhenSetAndKeepsOddNumbers) {
  QJsonObject o = objectOf(kMinimalVideo);
  o.insert("speed", 0);
  o.insert("opacity", 7);
  o.insert("fadeIn", -1);
  o.insert("gain", QJsonArray{});
  const VideoClip c = VideoClip::fromJson(JsonReader(o));
  const QJsonObject written = c.toJson();
  for (const char* key : {"linkID", "transform", "genSpec"})
    EXPECT_FALSE(written.contains(key)) << key;
  EXPECT_EQ(written.value("effects"), QJsonValue(QJsonArray{}));
  EXPECT_EQ(written.value("gain"), QJsonValue(QJsonArray{}));
  EXPECT_EQ(written.value("label").toString(), "none");
  EXPECT_EQ(written.value("speed").toDouble(), 0);
  EXPECT_EQ(written.value("opacity").toDouble(), 7);
  EXPECT_EQ(written.value("fadeIn").toDouble(), -1);
  EXPECT_EQ(VideoClip::fromJson(JsonReader(written)), c);
}

TEST(VideoClip, FullRecordRoundTrips) {
  VideoClip c;
  c.name = "Take 3 — ünïcode";
  c.sourceURL = QUrl::fromLocalFile("/home/me/My Clips/take 3.mov");
  c.sourceStart = 1.5;
  c.sourceDuration = 9.25;
  c.timelineStart = 12;
  c.track = 2;
  c.speed = 1.5;
  c.isMuted = true;
  c.volume = 0.8;
  c.gainDb = -3;
  c.fadeIn = 0.5;
  c.fadeOut = 0.25;
  c.gain = QList<GainPoint>{{0, 1, "hold"}, {2, 0.5, "sCurve"}};
  c.opacity = 0.9;
  c.blendMode = BlendMode::softLight;
  c.grade = warmGrade();
  c.effects = {makeGradeEffect(warmGrade()), ClipEffect::make(ClipEffect::Kind::grain)};
  c.linkID = QUuid::createUuid();
  c.label = ClipLabel::plum;
  c.transform = ClipTransform{};
  c.transform->rotateDeg = 15;
  c.genSpec = GenVideoSpec{"a red fox", 5, "gen-2"};
  const QJsonObject written = c.toJson();
  EXPECT_EQ(written.value("sourceURL").toString(), "file:///home/me/My%20Clips/take%203.mov");
  EXPECT_EQ(written.value("id").toString(), c.id.toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(VideoClip::fromJson(JsonReader(written)), c);
}

TEST(VideoClip, LowerCaseIdsRead) {
  QJsonObject o = objectOf(kMinimalVideo);
  o.insert("id", "6f1c2a4e-0b7d-4c1e-9a55-2f0e1d3c4b5a");
  EXPECT_EQ(VideoClip::fromJson(JsonReader(o)).id, QUuid("6F1C2A4E-0B7D-4C1E-9A55-2F0E1D3C4B5A"));
}

TEST(VideoClip, TimelineLengthAndTimesFollowThePlayRate) {
  struct Case {
    double speed;
    double rate;
    double length;
  };
  for (const Case c : {Case{2, 2, 5}, Case{0.5, 0.5, 20}, Case{0, 1, 10}, Case{-1, 1, 10},
                       Case{std::nan(""), 1, 10}}) {
    SCOPED_TRACE(c.speed);
    VideoClip clip;
    clip.sourceStart = 30;
    clip.sourceDuration = 10;
    clip.timelineStart = 1;
    clip.speed = c.speed;
    EXPECT_EQ(clip.playRate(), c.rate);
    EXPECT_EQ(clip.effectiveDuration(), c.length);
    EXPECT_EQ(clip.timelineEnd(), 1 + c.length);
    // The clip's end shows the media's last used second, and back.
    EXPECT_DOUBLE_EQ(clip.sourceTime(clip.timelineEnd()), 40);
    EXPECT_DOUBLE_EQ(clip.timelineTime(40), clip.timelineEnd());
    EXPECT_DOUBLE_EQ(clip.sourceTime(1), 30);
  }
}

TEST(VideoClip, PrimaryGradeComesFromTheFirstMasklessGradeEntry) {
  VideoClip c;
  c.grade = warmGrade();
  EXPECT_EQ(c.primaryGrade(), warmGrade());
  EXPECT_FALSE(c.primaryGradeID().has_value());

  // Writing a neutral grade without a primary entry adds nothing.
  c.setPrimaryGrade(GradeSettings{});
  EXPECT_TRUE(c.effects.isEmpty());
  EXPECT_EQ(c.grade, GradeSettings{});

  // A masked grade entry is a secondary correction, never the primary one.
  ClipEffect masked = makeGradeEffect(warmGrade());
  masked.mask = EffectMask{};
  c.effects = {masked};
  EXPECT_FALSE(c.primaryGradeID().has_value());
  GradeSettings cool;
  cool.temperature = -30;
  c.setPrimaryGrade(cool);
  ASSERT_EQ(c.effects.size(), 2);
  EXPECT_EQ(c.effects[1], masked);
  EXPECT_EQ(c.primaryGradeID(), c.effects[0].id);
  EXPECT_EQ(c.primaryGrade(), cool);
  EXPECT_EQ(c.grade, cool);

  // An existing primary entry is rewritten in place.
  const QUuid primary = c.effects[0].id;
  c.setPrimaryGrade(warmGrade());
  EXPECT_EQ(c.effects.size(), 2);
  EXPECT_EQ(c.effects[0].id, primary);
  EXPECT_EQ(c.primaryGrade(), warmGrade());

  // A primary entry without settings falls back to the base grade.
  c.effects[0].grade.reset();
  c.grade = cool;
  EXPECT_EQ(c.primaryGrade(), cool);
}

TEST(VideoClip, ActiveEffectsDropNoOps) {
  VideoClip c;
  ClipEffect off = makeGradeEffect(warmGrade());
  off.enabled = false;
  const ClipEffect on = makeGradeEffect(warmGrade());
  c.effects = {off, makeGradeEffect(GradeSettings{}), on,
               ClipEffect::make(ClipEffect::Kind::unknown)};
  EXPECT_EQ(c.activeEffects(), QList<ClipEffect>{on});
}

TEST(AudioClip, ReadsDefaultsAndRoundTrips) {
  const AudioClip minimal = AudioClip::fromJson(
      readerOf(R"({"name": "m", "sourceURL": "file:///m.wav", "sourceDuration": 3})"));
  EXPECT_EQ(minimal.sourceStart, 0);
  EXPECT_EQ(minimal.volume, 1);
  EXPECT_FALSE(minimal.gain.has_value());
  EXPECT_EQ(minimal.label, ClipLabel::none);
  EXPECT_EQ(
      failureOf([] {
        AudioClip::fromJson(readerOf(R"({"name": "m", "sourceURL": "file:///m.wav"})", "audio[0]"));
      }),
      "audio[0].sourceDuration: missing required key");

  AudioClip full;
  full.name = "music";
  full.sourceURL = QUrl("file:///m/music.wav");
  full.sourceStart = 2;
  full.sourceDuration = 30;
  full.timelineStart = 4;
  full.track = 1;
  full.volume = 0.5;
  full.gainDb = 6;
  full.isMuted = true;
  full.fadeIn = 1;
  full.fadeOut = 2;
  full.gain = QList<GainPoint>{{0, 0.2, "linear"}, {5, 1.2, "custom"}};
  full.linkID = QUuid::createUuid();
  full.label = ClipLabel::clay;
  const QJsonObject written = full.toJson();
  EXPECT_EQ(AudioClip::fromJson(JsonReader(written)), full);
  EXPECT_EQ(full.timelineEnd(), 34);

  AudioClip bare = minimal;
  EXPECT_FALSE(bare.toJson().contains("gain"));
  EXPECT_FALSE(bare.toJson().contains("linkID"));
}

TEST(GainPoint, CurveDefaultsToLinearAndKeepsAnyName) {
  EXPECT_EQ(GainPoint::fromJson(readerOf(R"({"t": 1, "level": 0.5})")),
            (GainPoint{1, 0.5, "linear"}));
  EXPECT_EQ(GainPoint::fromJson(readerOf(R"({"t": 1, "level": 0.5, "curve": "wobble"})")).curve,
            "wobble");
}

TEST(GainEnvelope, EvaluatesHoldSCurveAndLinearSegments) {
  const QList<GainPoint> points = {{1, 0.2, "linear"},
                                   {3, 1.0, "sCurve"},
                                   {5, 0.0, "hold"},
                                   {7, 1.5, "wobble"},
                                   {9, 0.5, "linear"}};
  struct Case {
    double t;
    double level;
  };
  const Case cases[] = {
      {0, 0.2},  // before the first point
      {1, 0.2},
      {2, 0.6},              // linear
      {3.5, 1.0 - 0.15625},  // sCurve at u = 0.25: 0.25^2 * 2.5 = 0.15625
      {4, 0.5},              // sCurve midpoint
      {6.9, 0.0},
      {7, 1.5},  // hold, then the next point
      {8, 1.0},  // unknown curve is linear
      {9, 0.5},
      {20, 0.5},  // after the last point
  };
  for (const Case c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(gainEnvelopeLevel(points, c.t), c.level, 1e-12);
  }
  EXPECT_EQ(gainEnvelopeLevel({}, 3), 1);
}

TEST(GainEnvelope, ClosePointsJumpAndUnsortedPointsAreOrdered) {
  const QList<GainPoint> jump = {{0, 1, "linear"}, {2, 1, "linear"}, {2.00005, 0.25, "linear"}};
  EXPECT_EQ(gainEnvelopeLevel(jump, 2.00001), 0.25);
  EXPECT_EQ(gainEnvelopeLevel(jump, 1.99), 1);

  const QList<GainPoint> unsorted = {{4, 0, "linear"}, {0, 1, "linear"}};
  EXPECT_NEAR(gainEnvelopeLevel(unsorted, 1), 0.75, 1e-12);
  EXPECT_EQ(gainEnvelopeLevel(unsorted, -1), 1);
}

}  // namespace
