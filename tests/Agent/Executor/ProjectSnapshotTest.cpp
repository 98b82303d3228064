// The project snapshot: its keys, the choice of form, the order of items and
// what each entry reports or leaves out.

#include "Agent/Executor/ProjectSnapshot.h"
#include "Agent/Executor/SnapshotEntries.h"
#include "Engine/Model/ModelJson.h"

#include "Agent/Executor/ExecutorTestSupport.h"
#include "support/RecordBuilders.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using exectest::keysOf;

QJsonObject snapshot(const ProjectState& state, const std::optional<QString>& detail = {},
                     const SnapshotSources& sources = {}) {
  return ProjectSnapshot::build(state, sources, detail);
}

VideoClip videoClip(const QString& name, qint64 track, double start, double length = 2) {
  return RecordBuilders::videoClip(start, length, track, RecordBuilders::mediaUrl(name + ".mov"),
                                   name);
}

AudioClip audioClip(const QString& name, double start) {
  return RecordBuilders::audioClip(start, 3, 0, RecordBuilders::mediaUrl(name + ".wav"), name);
}

MotionClip titleClip(const QString& text) {
  MotionClip m;
  m.name = "Title";
  MotionLayer layer;  // a text layer
  layer.text = text;
  m.spec.layers = {layer};
  return m;
}

QStringList namesOf(const QJsonArray& entries) {
  QStringList names;
  for (const QJsonValue& e : entries) names.append(e.toObject().value("name").toString());
  return names;
}

const QStringList kAlwaysPresent = {
    "audio",      "audioTrackCount",      "canvasRatio",    "clips",           "isPlaying",
    "library",    "magneticPrimary",      "motionClips",    "playheadSeconds", "projectName",
    "renderSize", "totalDurationSeconds", "videoTrackCount"};

TEST(ProjectSnapshot, EmptyProjectHasOnlyTheAlwaysPresentKeys) {
  const QJsonObject o = snapshot(ProjectState{});
  QStringList expected = kAlwaysPresent;
  expected.sort();
  EXPECT_EQ(keysOf(o), expected);
  EXPECT_EQ(o.value("projectName").toString(), QStringLiteral("New project"));
  EXPECT_EQ(o.value("canvasRatio").toString(), QStringLiteral("16:9"));
  EXPECT_EQ(o.value("renderSize").toObject(), (QJsonObject{{"width", 1920}, {"height", 1080}}));
  EXPECT_EQ(o.value("videoTrackCount").toInteger(), 2);
  EXPECT_EQ(o.value("totalDurationSeconds").toDouble(), 0);
  for (const char* list : {"clips", "motionClips", "audio", "library"}) {
    SCOPED_TRACE(list);
    EXPECT_TRUE(o.value(QLatin1String(list)).isArray());
    EXPECT_TRUE(o.value(QLatin1String(list)).toArray().isEmpty());
  }
}

TEST(ProjectSnapshot, FormFollowsDetailAndProjectSize) {
  const auto withSize = [](int assets, int videoClips, int motions, int audio) {
    ProjectState s;
    for (int i = 0; i < assets; ++i) s.library.append(MediaAsset{});
    for (int i = 0; i < videoClips; ++i) s.clips.append(videoClip("c", 0, i * 2.0));
    for (int i = 0; i < motions; ++i) s.motions.append(titleClip("t"));
    for (int i = 0; i < audio; ++i) s.audio.append(audioClip("a", i * 3.0));
    return s;
  };
  struct Case {
    const char* name;
    ProjectState state;
    std::optional<QString> detail;
    bool summary;
  };
  const Case cases[] = {
      {"51 assets", withSize(51, 0, 0, 0), std::nullopt, true},
      {"51 assets, full asked", withSize(51, 0, 0, 0), "full", false},
      {"50 assets and 100 items of all kinds", withSize(50, 40, 30, 30), std::nullopt, false},
      {"one more item", withSize(50, 41, 30, 30), std::nullopt, true},
      {"small, summary asked", withSize(1, 1, 0, 0), "summary", true},
      {"capital S counts as absent", withSize(51, 0, 0, 0), "Summary", true},
      {"capital S on a small project", withSize(1, 0, 0, 0), "Summary", false},
      {"FULL counts as absent", withSize(51, 0, 0, 0), "FULL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject o = snapshot(c.state, c.detail);
    EXPECT_EQ(o.value("library").isString(), c.summary);
    EXPECT_EQ(o.contains("detailNote"), c.summary);
    // Every timeline item is listed in both forms.
    EXPECT_EQ(o.value("clips").toArray().size(), c.state.clips.size());
    EXPECT_EQ(o.value("motionClips").toArray().size(), c.state.motions.size());
    EXPECT_EQ(o.value("audio").toArray().size(), c.state.audio.size());
    for (const QJsonValue& m : o.value("motionClips").toArray())
      EXPECT_EQ(m.toObject().contains("textStyle"), !c.summary);
  }
  const QJsonObject big = snapshot(withSize(51, 0, 0, 0));
  EXPECT_EQ(big.value("library").toString(),
            QStringLiteral("51 assets — page with get_media_library {offset, limit}; saved "
                           "knowledge via get_footage_notes {all: true}"));
  EXPECT_EQ(big.value("detailNote").toString(),
            QStringLiteral("SUMMARY view (big project): per-caption text styles omitted. "
                           "get_project_state {detail: \"full\"} exists but prefer the paged "
                           "tools — full dumps of a project this size drown the conversation."));
}

TEST(ProjectSnapshot, ItemsComeInTheirOrder) {
  ProjectState s;
  s.clips = {videoClip("v2-early", 1, 0), videoClip("v1-late", 0, 10), videoClip("v1-early", 0, 2),
             videoClip("v1-tie-first", 0, 5), videoClip("v1-tie-second", 0, 5)};
  s.audio = {audioClip("late", 9), audioClip("early", 1)};
  MotionClip later = titleClip("b");
  later.name = "later";
  later.timelineStart = 8;
  MotionClip earlier = titleClip("a");
  earlier.name = "earlier";
  s.motions = {later, earlier};
  s.markers = {Marker{QUuid::createUuid(), 4, "second"}, Marker{QUuid::createUuid(), 1, "first"},
               Marker{QUuid::createUuid(), 4, "third"}};
  const QJsonObject o = snapshot(s);
  EXPECT_EQ(namesOf(o.value("clips").toArray()),
            (QStringList{"v1-early", "v1-tie-first", "v1-tie-second", "v1-late", "v2-early"}));
  EXPECT_EQ(namesOf(o.value("motionClips").toArray()), (QStringList{"later", "earlier"}));
  EXPECT_EQ(namesOf(o.value("audio").toArray()), (QStringList{"late", "early"}));
  EXPECT_EQ(namesOf(o.value("markers").toArray()), (QStringList{"first", "second", "third"}));
}

TEST(ProjectSnapshot, VideoClipEntriesReportWhatDiffersFromDefaults) {
  const auto entryOf = [](const std::function<void(VideoClip&)>& edit) {
    VideoClip c = videoClip("c", 0, 1.23456, 10);
    edit(c);
    return SnapshotEntries::videoClip(c);
  };
  const QJsonObject plain = entryOf([](VideoClip&) {});
  EXPECT_EQ(keysOf(plain), (QStringList{"duration", "id", "muted", "name", "sourceDuration",
                                        "sourceStart", "speed", "timelineStart", "track"}));
  EXPECT_EQ(plain.value("timelineStart").toDouble(), 1.235);
  EXPECT_EQ(plain.value("track").toString(), QStringLiteral("V1"));
  EXPECT_EQ(plain.value("id").toString(), plain.value("id").toString().toUpper());

  EXPECT_EQ(entryOf([](VideoClip& c) { c.speed = 2; }).value("duration").toDouble(), 5);
  EXPECT_EQ(entryOf([](VideoClip& c) { c.speed = 0; }).value("duration").toDouble(), 10);

  const QJsonObject flipped = entryOf([](VideoClip& c) {
    c.transform = ClipTransform{};
    c.transform->flipH = true;
  });
  EXPECT_EQ(flipped.value("transform").toObject(), (QJsonObject{{"scale", 1}, {"x", 0}, {"y", 0}}));
  EXPECT_FALSE(entryOf([](VideoClip& c) { c.transform = ClipTransform{}; }).contains("transform"));
  const QJsonObject ramped = entryOf([](VideoClip& c) {
    c.transform = ClipTransform{};
    c.transform->ramp = ClipTransform::Ramp{1.5, 0, 0, 0.25, 2.0004, "linear"};
  });
  EXPECT_EQ(ramped.value("transform").toObject().value("animatingToScale").toDouble(), 1.5);
  EXPECT_EQ(ramped.value("transform").toObject().value("rampSeconds").toArray(),
            (QJsonArray{0.25, 2.0}));

  const QJsonObject dressed = entryOf([](VideoClip& c) {
    c.volume = 0.5;
    c.opacity = 0.8;
    c.blendMode = BlendMode::screen;
    c.label = ClipLabel::teal;
    c.fadeIn = 0.5;
    c.gain = QList<GainPoint>{GainPoint{}, GainPoint{}};
    c.linkID = QUuid::createUuid();
  });
  EXPECT_EQ(dressed.value("volume").toDouble(), 0.5);
  EXPECT_EQ(dressed.value("opacity").toDouble(), 0.8);
  EXPECT_EQ(dressed.value("blendMode").toString(), QStringLiteral("screen"));
  EXPECT_EQ(dressed.value("label").toString(), QStringLiteral("teal"));
  EXPECT_EQ(dressed.value("fadeInSeconds").toDouble(), 0.5);
  EXPECT_FALSE(dressed.contains("fadeOutSeconds"));
  EXPECT_EQ(dressed.value("envelopePoints").toInteger(), 2);
  EXPECT_TRUE(dressed.contains("linkedAudioGroup"));
  // An empty envelope list is no envelope.
  EXPECT_FALSE(
      entryOf([](VideoClip& c) { c.gain = QList<GainPoint>{}; }).contains("envelopePoints"));
}

TEST(ProjectSnapshot, EffectsLeaveOutThePrimaryGradeButKeepStackIndices) {
  GradeSettings warm;
  warm.temperature = 20;
  VideoClip c = videoClip("c", 0, 0);
  c.setPrimaryGrade(warm);
  ASSERT_EQ(c.effects.size(), 1);

  const QJsonObject onlyPrimary = SnapshotEntries::videoClip(c);
  EXPECT_EQ(onlyPrimary.value("grade").toObject(), (QJsonObject{{"temperature", 20}}));
  EXPECT_FALSE(onlyPrimary.contains("effects"));

  ClipEffect grain = ClipEffect::make(ClipEffect::Kind::grain);
  grain.enabled = false;
  ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);  // no settings: reads as 0
  ClipEffect maskedGrade = makeGradeEffect(warm);
  EffectMask sky;
  sky.kind = EffectMask::Kind::colorRange;
  sky.hue = 215;
  sky.inverted = true;
  maskedGrade.mask = sky;
  c.effects += {grain, blur, maskedGrade};

  const QJsonArray effects = SnapshotEntries::videoClip(c).value("effects").toArray();
  ASSERT_EQ(effects.size(), 3);
  const QJsonObject first = effects[0].toObject();
  EXPECT_EQ(first.value("index").toInteger(), 1);
  EXPECT_EQ(first.value("kind").toString(), QStringLiteral("grain"));
  EXPECT_EQ(first.value("enabled"), QJsonValue(false));
  EXPECT_EQ(first.value("grainAmount").toDouble(), 0);
  EXPECT_EQ(effects[1].toObject().value("blurRadius").toDouble(), 0);
  EXPECT_FALSE(effects[1].toObject().contains("enabled"));
  const QJsonObject masked = effects[2].toObject();
  EXPECT_EQ(masked.value("index").toInteger(), 3);
  EXPECT_EQ(masked.value("grade").toObject(), (QJsonObject{{"temperature", 20}}));
  EXPECT_EQ(masked.value("mask").toObject(), (QJsonObject{{"kind", "colorRange"},
                                                          {"keyHue", 215},
                                                          {"keyRange", 25},
                                                          {"keyName", "teal-blue"},
                                                          {"feather", 0.25},
                                                          {"inverted", true}}));
}

TEST(ProjectSnapshot, GradeSummaryAndWheels) {
  EXPECT_TRUE(SnapshotEntries::gradeSummary(GradeSettings{}).isEmpty());

  struct Case {
    const char* name;
    ColorWheels::Wheel wheel;
    std::optional<QJsonObject> summary;
  };
  const Case cases[] = {
      {"worked example", {10, -5, 0}, QJsonObject{{"toward", "#FF3F7F"}, {"amount", 10.0}}},
      {"largest magnitude 0.4", {0.4, 0, -0.2}, std::nullopt},
      {"largest magnitude exactly 0.5",
       {0, -0.5, 0},
       QJsonObject{{"toward", "#7F007F"}, {"amount", 0.5}}},
      {"amount to one decimal",
       {12.34, 0, 0},
       QJsonObject{{"toward", "#FF7F7F"}, {"amount", 12.3}}},
      {"all zero", {0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SnapshotEntries::wheel(c.wheel), c.summary);
  }

  GradeSettings g;
  g.exposure = 0.5;
  g.lutName = "Film";
  g.lutMix = 60;
  g.skinProtect = 70;
  g.wheels.shadows = {10, -5, 0};
  g.wheels.midtones = {0.4, 0, 0};
  EXPECT_EQ(SnapshotEntries::gradeSummary(g),
            (QJsonObject{{"exposure", 0.5},
                         {"lutName", "Film"},
                         {"lutMix", 60},
                         {"skinProtect", 70},
                         {"shadows", QJsonObject{{"toward", "#FF3F7F"}, {"amount", 10.0}}}}));
}

TEST(ProjectSnapshot, AudioEnvelopesUpToEightPointsAreListed) {
  for (const int points : {8, 9}) {
    SCOPED_TRACE(points);
    AudioClip a = audioClip("a", 0);
    a.gain = QList<GainPoint>{};
    for (int i = 0; i < points; ++i) a.gain->append(GainPoint{i * 0.12345, 0.5, "linear"});
    const QJsonObject o = SnapshotEntries::audioClip(a);
    EXPECT_EQ(o.value("envelopePoints").toInteger(), points);
    EXPECT_EQ(o.contains("envelope"), points <= 8);
    if (points == 8) {
      EXPECT_EQ(o.value("envelope").toArray()[1].toObject(),
                (QJsonObject{{"atSec", 0.123}, {"level", 0.5}}));
    }
  }
}

TEST(ProjectSnapshot, MotionClipTextStylesAndMeasurements) {
  MotionLayer shape;
  shape.kind = MotionLayer::Kind::rect;
  MotionLayer headline;
  headline.text = "Launch day";
  headline.sizeRel = 0.1;
  headline.italic = true;
  headline.strokeColorHex = "#000000";
  MotionLayer second;
  second.text = "Free";
  MotionClip m;
  m.spec.layers = {shape, headline, second};
  m.spec.durationSeconds = 0.1;

  int layouts = 0;
  QSizeF lastCanvas;
  SnapshotSources sources;
  sources.layoutText = [&](const MotionLayer& layer, QSizeF canvas) {
    ++layouts;
    EXPECT_EQ(layer.text, std::optional<QString>("Launch day"));
    lastCanvas = canvas;
    return std::optional<SnapshotTextMetrics>({0.625, 2, 90.4, 192});
  };
  const QJsonObject o = SnapshotEntries::motionClip(m, CanvasRatio::vertical, true, true, sources);
  EXPECT_EQ(lastCanvas, QSizeF(1080, 1920));
  EXPECT_EQ(o.value("duration").toDouble(), 0.2);
  EXPECT_EQ(o.value("layerKinds").toArray(), (QJsonArray{"rect", "text", "text"}));
  EXPECT_EQ(o.value("text").toString(), QStringLiteral("Launch day / Free"));
  EXPECT_EQ(o.value("textStyle").toObject(),
            (QJsonObject{{"color", "#F1ECE5"},
                         {"fontSizePx", 192},
                         {"weight", "semibold"},
                         {"x", 0.5},
                         {"y", 0.5},
                         {"italic", true},
                         {"stroke", QJsonObject{{"color", "#000000"}, {"width", 3}}},
                         {"renderedWidthPctOfFrame", 63},
                         {"renderedLines", 2},
                         {"autoFitShrankTo", 90}}));

  // 21 motion clips and no "detail": full form, styles without measurements.
  ProjectState s;
  for (int i = 0; i < 21; ++i) s.motions.append(m);
  layouts = 0;
  const QJsonObject many = snapshot(s, std::nullopt, sources);
  const QJsonObject style =
      many.value("motionClips").toArray().first().toObject().value("textStyle").toObject();
  EXPECT_EQ(style.value("fontSizePx").toDouble(), 108);
  EXPECT_FALSE(style.contains("renderedLines"));
  EXPECT_EQ(layouts, 0);
  // Asking for the full form measures them all.
  snapshot(s, QStringLiteral("full"), sources);
  EXPECT_EQ(layouts, 21);
}

TEST(ProjectSnapshot, OptionalSectionsAppearOnlyWhenTheyHoldSomething) {
  ProjectState s;
  s.clips = {videoClip("offline", 0, 0), videoClip("online", 0, 2)};
  s.audio = {audioClip("a", 0)};
  s.audio[0].sourceURL = s.clips[0].sourceURL;
  s.inPoint = 1.00049;
  s.brand = BrandKit{};
  s.styleProfileID = "look-1";
  s.voiceProfiles = {VoiceProfile{QUuid::createUuid(), "Narrator", "v-42"}};

  SnapshotSources sources;
  sources.lookByID = [](const QString& id) -> std::optional<SnapshotLook> {
    if (id != "look-1") return std::nullopt;
    SnapshotLook look;
    look.name = "Dusk";
    look.targetShotSeconds = 2.5;
    look.shortestShotSeconds = 1.5;
    look.longestShotSeconds = 4;
    return look;
  };
  sources.offline.offlineURLs = {s.clips[0].sourceURL};
  sources.offline.places = {{std::nullopt, false, {s.clips[0].sourceURL}},
                            {"Card", false, {QUrl::fromLocalFile("/media/me/Card/x.mov")}}};

  const QJsonObject o = snapshot(s, std::nullopt, sources);
  EXPECT_EQ(o.value("inPoint").toDouble(), 1);
  EXPECT_FALSE(o.contains("outPoint"));
  EXPECT_FALSE(o.contains("brand")) << "a kit with nothing set";
  EXPECT_FALSE(o.contains("markers"));
  EXPECT_FALSE(o.contains("transitions"));
  EXPECT_EQ(o.value("voiceProfiles").toArray().first().toObject().value("voiceId").toString(),
            QStringLiteral("v-42"));
  const QJsonObject look = o.value("activeLook").toObject();
  EXPECT_EQ(look.value("shotRange").toString(), QStringLiteral("1.5-4.0s"));
  EXPECT_EQ(look.value("note").toString(), ProjectSnapshot::lookNote());
  const QJsonObject offline = o.value("offlineMedia").toObject();
  EXPECT_EQ(offline.value("count").toInteger(), 1);
  EXPECT_EQ(offline.value("clipsAffected").toInteger(), 2);
  EXPECT_EQ(
      offline.value("places").toArray(),
      (QJsonArray{
          QJsonObject{{"drive", "this computer"},
                      {"connected", true},
                      {"files", QJsonArray{"offline.mov"}}},
          QJsonObject{{"drive", "Card"}, {"connected", false}, {"files", QJsonArray{"x.mov"}}}}));

  s.styleProfileID = "a look the store no longer has";
  s.brand->accentHex = "#FF5500";
  const QJsonObject later = snapshot(s, std::nullopt, sources);
  EXPECT_FALSE(later.contains("activeLook"));
  EXPECT_EQ(later.value("brand").toObject(), (QJsonObject{{"accentHex", "#FF5500"}}));
}

}  // namespace
