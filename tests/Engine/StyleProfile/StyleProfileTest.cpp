// Deriving a look from a measurement (feel line, grade, type style, music
// brief) and reading and writing its JSON form.

#include "Engine/StyleProfile/StyleProfile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace StyleReference;

Measurements video(int shots) {
  Measurements m;
  m.sourceName = QStringLiteral("ref.mp4");
  m.durationSeconds = 60;
  m.colour.meanIRE = 50;
  m.colour.meanSaturation = 40;
  Pacing p;
  p.shotCount = shots;
  p.cutsPerMinute = 23.5;
  p.medianShotSeconds = 2.14;
  p.shortestShotSeconds = 0.8;
  p.p90ShotSeconds = 4.2;
  p.longestShotSeconds = 9.5;
  p.isMetronomic = true;
  m.pacing = p;
  return m;
}

TEST(StyleProfileDerivation, TheFeelLineCollectsItsPhrasesInOrder) {
  Measurements m = video(24);
  m.format = Format::montage;
  m.colour.warmth = 12;
  m.colour.meanSaturation = 20;
  m.motion = Motion{0.2, 0.1, Motion::Character::restless};
  m.music.bpm = 119.5;
  m.music.beatSync = BeatSync{0.8, 2, 0.01, true};
  EXPECT_EQ(StyleProfile::feelLine(m),
            QStringLiteral("a montage, 24 cuts a minute, median shot 2.1s, warm, muted, restless "
                           "camera, 120 bpm, cut on the beat"));

  m.pacing->dissolveCount = 3;
  m.pacing->meanDissolveSeconds = 0.75;
  m.typography.coverage = 0.41;
  m.sound = SoundDesign{std::nullopt, TransitionSound{0.31, std::nullopt, 0}};
  m.motion->character = Motion::Character::drifting;
  EXPECT_EQ(StyleProfile::feelLine(m),
            QStringLiteral("a montage, 24 cuts a minute, median shot 2.1s, warm, muted, text on "
                           "most frames, 120 bpm, cut on the beat, dissolves around 0.8s, "
                           "whooshes into the cuts"));
}

TEST(StyleProfileDerivation, AStillAndASingleShotHaveNoPacing) {
  Measurements still;
  still.isStill = true;
  still.colour.meanIRE = 50;
  still.colour.meanSaturation = 40;
  still.format = Format::scenery;
  const StyleProfile look = StyleProfile::derived(still, QStringLiteral("Poster"));
  EXPECT_EQ(look.feel, QStringLiteral("scenery, a still"));
  EXPECT_EQ(look.pacing, (StyleProfile::Pacing{0, 0, 0, 0, false}));
  EXPECT_EQ(look.name, QStringLiteral("Poster"));
  EXPECT_EQ(look.measured, still);
  EXPECT_EQ(look.format, QStringLiteral("scenery"));

  const StyleProfile oneShot = StyleProfile::derived(video(1), QStringLiteral("x"));
  EXPECT_EQ(oneShot.feel, QStringLiteral("one continuous shot"));
  EXPECT_EQ(oneShot.pacing.cutsPerMinute, 0);

  // With pacing, the longest target is the 90th percentile, not the longest shot.
  const StyleProfile paced = StyleProfile::derived(video(8), QStringLiteral("x"));
  EXPECT_EQ(paced.pacing, (StyleProfile::Pacing{2.14, 0.8, 4.2, 23.5, true}));
  EXPECT_EQ(paced.id.size(), 36);
  EXPECT_EQ(paced.id, paced.id.toUpper());
  EXPECT_EQ(paced.createdAt.time().msec(), 0);
}

TEST(StyleProfileDerivation, ColourWordsNeedToPassTheirThresholds) {
  struct Case {
    double warmth, saturation, ire;
    const char* words;
  };
  const Case cases[] = {
      {8, 55, 35, ""},
      {-8, 25, 65, ""},
      {8.01, 55.01, 34.9, ", warm, saturated, dark"},
      {-8.1, 24.9, 65.1, ", cool, muted, bright"},
  };
  for (const Case& c : cases) {
    Measurements m = video(1);
    m.colour.warmth = c.warmth;
    m.colour.meanSaturation = c.saturation;
    m.colour.meanIRE = c.ire;
    EXPECT_EQ(StyleProfile::feelLine(m),
              QStringLiteral("one continuous shot") + QLatin1String(c.words))
        << c.warmth << " " << c.saturation << " " << c.ire;
  }
}

TEST(StyleProfileDerivation, TheGradeFollowsTheClippedShadowAndHighlightRules) {
  struct Case {
    double clippedLow, blackPoint, clippedHigh, whitePoint;
    double lift, gain;
  };
  const Case cases[] = {
      {1, 5, 0, 100, 10, 0},      // shadows at exactly 1 % fall through to the black point
      {2, 5, 0, 90, -5, -4},      // clipped shadows win; a low white point pulls the gain down
      {0, 3.9, 2, 90, 0, 3},      // a black point under 4 lifts nothing; clipped highlights win
      {30, 0, 40, 100, -40, 30},  // clamped
  };
  for (const Case& c : cases) {
    Colour colour;
    colour.clippedLowPct = c.clippedLow;
    colour.tone.blackPoint = c.blackPoint;
    colour.clippedHighPct = c.clippedHigh;
    colour.tone.whitePoint = c.whitePoint;
    colour.meanIRE = 80;
    colour.contrast = 20;
    colour.meanSaturation = 47.04;
    colour.warmth = -3;
    const StyleProfile::Grade g = StyleProfile::derivedGrade(colour);
    EXPECT_EQ(g.lift, c.lift) << c.clippedLow;
    EXPECT_EQ(g.gain, c.gain) << c.clippedLow;
    EXPECT_EQ(g.exposure, 0.7);
    EXPECT_EQ(g.contrast, 17.6);
    EXPECT_EQ(g.saturation, 7.7);
    EXPECT_EQ(g.temperature, -4.2);
    EXPECT_EQ(g.gamma, 0);
  }
  // A colour read, when there is one, supplies the measures instead.
  Colour colour;
  colour.meanIRE = 10;
  colour.read = ColorRead{};
  colour.read->ire = 75;
  colour.read->whitePoint = 100;
  EXPECT_EQ(StyleProfile::derivedGrade(colour).exposure, 0.6);
}

TextSystem system(const char* role, double coverage, double score, const char* category = "sans") {
  TextSystem s;
  s.role = QLatin1String(role);
  s.coverage = coverage;
  s.colorHex = QStringLiteral("#FFEE00");
  s.y = 0.7;
  s.weightClass = 5;
  FontMatch::Candidate top;
  top.family = QStringLiteral("Inter");
  top.weightName = QStringLiteral("Bold");
  top.tracking = 0.02;
  top.score = score;
  top.category = QLatin1String(category);
  s.fontMatches = QList<FontMatch::Candidate>{top};
  return s;
}

TEST(StyleProfileDerivation, TheTypeStyleComesFromTheMainTextSystem) {
  Typography t;
  t.coverage = 0.5;
  t.systems = QList<TextSystem>{system("screenContent", 0.9, 0.9), system("caption", 0.3, 0.45),
                                system("title", 0.3, 0.1)};
  StyleProfile::TypeStyle type = StyleProfile::derivedType(t);
  EXPECT_EQ(type.styleID, QStringLiteral("cine-clean"));  // the earlier of equal coverage
  EXPECT_EQ(type.fontFamily, QStringLiteral("Inter"));
  EXPECT_EQ(type.fontWeight, QStringLiteral("Bold"));
  EXPECT_EQ(type.tracking, 0.02);
  EXPECT_EQ(type.fontMatchScore, 0.45);
  EXPECT_EQ(type.colorHex, QStringLiteral("#FFEE00"));
  EXPECT_EQ(type.position, 0.7);

  (*t.systems)[1].fontMatches->first().score = 0.44;
  type = StyleProfile::derivedType(t);
  EXPECT_FALSE(type.fontFamily);
  EXPECT_FALSE(type.fontWeight);
  EXPECT_FALSE(type.tracking);
  EXPECT_EQ(type.fontMatchScore, 0.44);

  struct Case {
    const char* role;
    bool caps;
    qint64 weight;
    const char* category;
    bool pill;
    const char* style;
  };
  const Case cases[] = {
      {"title", true, 5, "sans", false, "tall-caps"},
      {"title", true, 6, "sans", false, "impact-caps"},
      {"title", true, 6, "Serif", false, "editorial-serif"},
      {"title", false, 6, "sans", true, "clean-title"},
      {"caption", true, 6, "sans", true, "karaoke-pop"},
      {"caption", true, 5, "sans", true, "caption-pill"},
      {"caption", true, 5, "serif", false, "editorial-caps"},
      {"caption", false, 5, "serif", false, "doc-serif"},
  };
  for (const Case& c : cases) {
    Typography one;
    one.coverage = 0.5;
    TextSystem s = system(c.role, 0.5, 0.9, c.category);
    s.uppercase = c.caps;
    s.weightClass = c.weight;
    if (c.pill) s.backgroundHex = QStringLiteral("#000000");
    one.systems = QList<TextSystem>{s};
    EXPECT_EQ(StyleProfile::derivedType(one).styleID, QLatin1String(c.style)) << c.style;
  }
}

TEST(StyleProfileDerivation, SparseOrInterfaceTextGivesTheEmptyTypeStyle) {
  Typography t;
  t.coverage = 0.1;
  t.systems = QList<TextSystem>{system("title", 0.5, 0.9)};
  StyleProfile::TypeStyle empty;
  empty.coverage = 0.1;
  EXPECT_EQ(StyleProfile::derivedType(t), empty);

  t.coverage = 0.6;
  t.denseTextRatio = 0.51;
  empty.coverage = 0.6;
  EXPECT_EQ(StyleProfile::derivedType(t), empty);
  t.denseTextRatio = 0.5;
  EXPECT_EQ(StyleProfile::derivedType(t).styleID, QStringLiteral("clean-title"));

  // Without a usable system the record's own measures decide.
  Typography own;
  own.coverage = 0.3;
  own.upperCaseRatio = 0.7;
  own.meanY = 0;
  own.systems = QList<TextSystem>{system("screenContent", 0.9, 0.9)};
  const StyleProfile::TypeStyle fallback = StyleProfile::derivedType(own);
  EXPECT_EQ(fallback.styleID, QStringLiteral("editorial-caps"));
  EXPECT_TRUE(fallback.uppercase);
  EXPECT_EQ(fallback.position, 0.82);
  EXPECT_FALSE(fallback.fontMatchScore);
}

TEST(StyleProfileDerivation, TheMusicBriefNeedsAudioAndAMusicCharacter) {
  Measurements m = video(8);
  EXPECT_FALSE(StyleProfile::musicBrief(m));
  MusicCharacter c;
  c.instruments = QStringList{QStringLiteral("piano"), QStringLiteral("strings")};
  c.hasSinging = false;
  c.bassWeight = 0.3;
  c.brightness = 0.05;
  c.onsetsPerSecond = 0.5;
  c.dynamicRangeDB = 16;
  c.arcShape = QStringLiteral("builds through");
  m.sound = SoundDesign{c, TransitionSound{0.5, 1.25, 0.4}};
  EXPECT_FALSE(StyleProfile::musicBrief(m));  // the music record says there is no audio
  m.music.hasAudio = true;
  EXPECT_EQ(StyleProfile::musicBrief(m),
            QStringLiteral("piano + strings, instrumental, bass-forward, dark and muffled up top, "
                           "sparse, ambient rhythm, wide dynamics, builds through, riser/whoosh "
                           "into cuts, about 1.3s long, impact hits on the cuts"));
}

TEST(StyleProfileJson, ReadingFillsDefaultsAndRoundTrips) {
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  const std::optional<StyleProfile> empty = StyleProfile::fromJson(QJsonObject{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->name, QStringLiteral("Untitled look"));
  EXPECT_EQ(empty->version, 1);
  EXPECT_EQ(empty->pacing, (StyleProfile::Pacing{3, 1.5, 6, 20, false}));
  EXPECT_EQ(empty->grade, StyleProfile::Grade{});
  EXPECT_EQ(empty->type.position, 0.82);
  EXPECT_EQ(empty->id.size(), 36);
  EXPECT_GE(empty->createdAt, before);
  // The file holds whole seconds, and so does a look that named no time:
  // saved and read again, it is the same look.
  EXPECT_EQ(empty->createdAt.time().msec(), 0);
  EXPECT_EQ(StyleProfile::fromJson(empty->toJson()), empty);

  Measurements m = video(8);
  m.music.bpm = 120;
  StyleProfile look = StyleProfile::derived(m, QStringLiteral("Cut"));
  look.referencePath = QStringLiteral("/tmp/ref.mp4");
  const QJsonObject json = look.toJson();
  EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString().right(1), QStringLiteral("Z"));
  EXPECT_FALSE(
      json.value(QStringLiteral("type")).toObject().contains(QStringLiteral("fontFamily")));
  EXPECT_EQ(StyleProfile::fromJson(json), look);
}

TEST(StyleProfileJson, FaultsFailTheLookButAnUnreadableMeasurementIsDropped) {
  QJsonObject good = StyleProfile::derived(video(8), QStringLiteral("Cut")).toJson();
  const auto without = [&](const char* object, const char* key) {
    QJsonObject o = good;
    QJsonObject inner = o.value(QLatin1String(object)).toObject();
    inner.remove(QLatin1String(key));
    o.insert(QLatin1String(object), inner);
    return o;
  };
  QJsonObject wrongType = good;
  wrongType.insert(QStringLiteral("name"), 3);
  QJsonObject badDate = good;
  badDate.insert(QStringLiteral("createdAt"), QStringLiteral("yesterday"));
  // A date whose UTC year has five digits has no text to be written back in.
  QJsonObject lateDate = good;
  lateDate.insert(QStringLiteral("createdAt"), QStringLiteral("9999-12-31T23:59:59-01:00"));
  for (const QJsonObject& bad : {without("pacing", "isMetronomic"), without("type", "coverage"),
                                 wrongType, badDate, lateDate}) {
    QString failure;
    EXPECT_FALSE(StyleProfile::fromJson(bad, &failure));
    EXPECT_FALSE(failure.isEmpty());
  }

  QJsonObject nulls = good;
  nulls.insert(QStringLiteral("name"), QJsonValue::Null);
  EXPECT_EQ(StyleProfile::fromJson(nulls)->name, QStringLiteral("Untitled look"));

  QJsonObject brokenMeasure = good;
  brokenMeasure.insert(QStringLiteral("measured"), QJsonObject{{QStringLiteral("isStill"), 3}});
  QString measuredFailure;
  const std::optional<StyleProfile> read =
      StyleProfile::fromJson(brokenMeasure, nullptr, &measuredFailure);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->measured);
  EXPECT_EQ(read->name, QStringLiteral("Cut"));
  EXPECT_FALSE(measuredFailure.isEmpty());
}

}  // namespace
