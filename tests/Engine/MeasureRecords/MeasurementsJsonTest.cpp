// The reference measurement as JSON: what a still writes, which inputs fail
// the record (and every record around it) and which are tolerated, optional
// lists present but empty, numbers JSON cannot carry, and round trips.

#include "Engine/Measure/Measure.h"
#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/MeasureRecords/RecordJson.h"

#include "Platform/Json.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>
#include <variant>

namespace StyleReference {
namespace {

QJsonObject parsedText(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

std::optional<Measurements> readMeasurements(const QJsonObject& object,
                                             QString* failure = nullptr) {
  return Measurements::fromJson(JsonReader(object), failure);
}

// A still as the measurement makes it: no shots, no sound, nothing timed.
Measurements stillRecord() {
  Measurements m;
  m.sourceName = QStringLiteral("poster.png");
  m.isStill = true;
  m.colour.meanIRE = 48.125;
  m.colour.consistency = 1;
  m.colour.palette = {QStringLiteral("#1A2B3C")};
  m.colour.colourContrast.hues = {QStringLiteral("teal-blue")};
  return m;
}

ColorRead measuredRead() {
  QImage image(64, 36, QImage::Format_RGBA8888);
  QPainter painter(&image);
  painter.fillRect(0, 0, 32, 36, QColor(220, 140, 60));
  painter.fillRect(32, 0, 32, 36, QColor(30, 90, 110));
  painter.end();
  ColorRead read = ColorRead::measure(image);
  read.skin = ColorRead::Skin{3.5, 24, 41.2, 62, -1, QStringLiteral("skin reads natural")};
  return read;
}

TextureRead texture(double grain) {
  TextureRead t;
  t.grain = grain;
  t.grainShadows = grain * 1.5;
  t.vignette = -0.4;
  t.pictureAspect = 2.39;
  t.letterbox = 0.12;
  t.read = QStringLiteral("fine grain, letterboxed");
  return t;
}

// A video with every optional part present, every enumeration value used
// and numbers that are not whole.
Measurements videoRecord() {
  Measurements m;
  m.sourceName = QStringLiteral("reel.final.mov");
  m.durationSeconds = 31.28;
  m.pacing = Pacing{11.509, 2.4, 6.12, 0.84, 9.6, 7, false, 0.66667, 1, 1, 0.6};
  m.colour.meanIRE = 41.377;
  m.colour.meanSaturation = 28.5;
  m.colour.warmth = -6.25;
  m.colour.contrast = 12.404;
  m.colour.clippedHighPct = 0.81;
  m.colour.clippedLowPct = 3.3;
  m.colour.consistency = 0.69;
  m.colour.tone = Tone{0.31234, 0.5611, 0.12656, 1.333, 94.667, -12.5};
  m.colour.palette = {QStringLiteral("#E08C3C"), QStringLiteral("#1E5A6E")};
  m.colour.colourContrast =
      ColourContrast{0.92, 0.61544, {QStringLiteral("orange"), QStringLiteral("teal-blue")}, true};
  m.colour.read = measuredRead();
  Look day{QStringLiteral("high-key warm"), 0.625, {0.5, 1.833, 4.1}, measuredRead(), texture(1.2)};
  Look night{QStringLiteral("low-key cool · teal/orange split"),
             0.375,
             {20.25},
             ColorRead::empty(),
             std::nullopt};
  m.colour.looks = QList<Look>{day, night};
  m.colour.texture = texture(1.1);
  m.typography.coverage = 0.35;
  m.typography.meanLineHeight = 0.061;
  m.typography.meanY = 0.82;
  m.typography.upperCaseRatio = 0.5;
  m.typography.sampleStrings = {QStringLiteral("SUMMER DROP"), QStringLiteral("link in bio")};
  m.typography.persistence = 0.4;
  m.typography.look =
      TypeLook{QStringLiteral("#FFFFFF"),    QStringLiteral("#101010"), true, 7, 5, 0.058, 0.821,
               QStringLiteral("SUMMER DROP")};
  TextSystem title;
  title.role = QStringLiteral("title");
  title.colorHex = QStringLiteral("#FFFFFF");
  title.uppercase = true;
  title.weightClass = 7;
  title.widthClass = 5;
  title.heightFrac = 0.058;
  title.y = 0.5;
  title.appearances = 3;
  title.meanHoldSeconds = 1.75;
  title.coverage = 0.2;
  title.meanWords = 2.333;
  title.samples = {QStringLiteral("SUMMER DROP")};
  title.fontMatches =
      QList<FontMatch::Candidate>{{QStringLiteral("Archivo"), 700, QStringLiteral("bold"), 0.02,
                                   0.871, QStringLiteral("sans-serif")}};
  title.specimenPath = QStringLiteral("/tmp/type-specimens/title-0.png");
  m.typography.systems = QList<TextSystem>{title};
  m.music.bpm = 122.003;
  m.music.hasAudio = true;
  m.music.beatSync = BeatSync{0.833, 4, 0.03, true};
  m.shots = {Shot{0, 4.2, 45.5, 30.1, Transition::cut, std::nullopt, std::nullopt},
             Shot{4.2, 2.4, 38.25, 22.5, Transition::dissolve, 0.6, std::nullopt},
             Shot{6.6, 24.68, 40, 31, Transition::fade, std::nullopt, true}};
  m.motion = Motion{0.031, 0.5, Motion::Character::drifting};
  m.framing = Framing{0.42, 0.183, 0.25, 0.9};
  m.format = Format::mixed;
  MusicCharacter character;
  character.bassWeight = 0.412;
  character.brightness = 0.2;
  character.onsetsPerSecond = 3.125;
  character.dynamicRangeDB = 14.902;
  character.energyArc = {0.31, 0.42, 0.55, 0.61, 0.8, 1, 0.93, 0.7};
  character.arcShape = QStringLiteral("peaks mid-way");
  character.instruments = QStringList{QStringLiteral("synth")};
  character.hasVoiceover = true;
  character.hasSinging = false;
  m.sound = SoundDesign{character, TransitionSound{0.5, 0.42, 0.25}};
  m.speech = Speech{58,   151.2,
                    0.74, QStringLiteral("You have never seen this."),
                    1.92, {Speech::Line{QStringLiteral("You have never seen this."), 0.12, 2.04}}};
  ShotMap map;
  map.shots = {ShotMap::Shot{0, 0, 4.2, QStringLiteral("a jar on a table"),
                             QStringLiteral("static close-up"), QStringLiteral("none"),
                             QStringLiteral("SUMMER DROP"), std::nullopt, QStringLiteral("hook")},
               ShotMap::Shot{1, std::nullopt, std::nullopt, QStringLiteral("hands opening it"),
                             QStringLiteral("handheld"), std::nullopt, std::nullopt,
                             QStringLiteral("watch this"), QStringLiteral("demo")}};
  map.structure = QStringLiteral("hook, demo, payoff");
  map.signature = {QStringLiteral("warm product light")};
  map.hook = QStringLiteral("the jar glows");
  m.shotMap = map;
  m.samplingNote = QStringLiteral("Sampled at 1 frame a second.");
  return m;
}

// `object` with the value at `path` (keys and list indexes) replaced, or
// removed when `value` is nothing.
QJsonValue edited(const QJsonValue& at, QList<std::variant<QString, int>> path,
                  const std::optional<QJsonValue>& value) {
  const auto step = path.takeFirst();
  if (const int* index = std::get_if<int>(&step)) {
    QJsonArray array = at.toArray();
    if (path.isEmpty()) {
      if (value)
        array[*index] = *value;
      else
        array.removeAt(*index);
    } else {
      array[*index] = edited(array.at(*index), path, value);
    }
    return array;
  }
  const QString& key = std::get<QString>(step);
  QJsonObject object = at.toObject();
  if (path.isEmpty()) {
    if (value)
      object.insert(key, *value);
    else
      object.remove(key);
  } else {
    object.insert(key, edited(object.value(key), path, value));
  }
  return object;
}

TEST(ReferenceRecords, AStillWritesOnlyItsRequiredKeys) {
  const QJsonObject written = stillRecord().toJson();
  EXPECT_EQ(written.keys(), (QStringList{"colour", "durationSeconds", "isStill", "music", "shots",
                                         "sourceName", "typography"}));
  EXPECT_EQ(written.value("shots"), QJsonArray());
  EXPECT_EQ(written.value("music"), (QJsonObject{{"hasAudio", false}}));
  EXPECT_EQ(written.value("durationSeconds"), 0);
  EXPECT_EQ(written.value("isStill"), true);
  const QStringList colourKeys = written.value("colour").toObject().keys();
  for (const char* absent : {"read", "looks", "texture"})
    EXPECT_FALSE(colourKeys.contains(QLatin1StringView(absent))) << absent;
  EXPECT_EQ(
      written.value("typography").toObject().keys(),
      (QStringList{"coverage", "meanLineHeight", "meanY", "sampleStrings", "upperCaseRatio"}));
  // What the agent is handed is the same object, parsed back from the text.
  EXPECT_EQ(Measure::asDictionary(stillRecord()), written);
}

TEST(ReferenceRecords, WritingThenReadingGivesAnEqualRecord) {
  for (const Measurements& record : {stillRecord(), videoRecord()}) {
    SCOPED_TRACE(record.sourceName.toStdString());
    const std::optional<QByteArray> text = writeJson(record);
    ASSERT_TRUE(text);
    QString failure;
    const std::optional<Measurements> back = readMeasurements(parsedText(*text), &failure);
    ASSERT_TRUE(back) << failure.toStdString();
    EXPECT_EQ(*back, record);
    EXPECT_EQ(Measure::asDictionary(record), record.toJson());
    // The saved-look form (indented) reads back the same.
    EXPECT_EQ(readMeasurements(parsedText(*writeJson(record, QJsonDocument::Indented))), record);
  }
  const Measurements video = videoRecord();
  const std::optional<Measurements> back = readMeasurements(video.toJson());
  ASSERT_TRUE(back);
  // Present optionals stay present, absent ones absent, at every level.
  EXPECT_EQ(back->shots.at(0).transitionSeconds, std::nullopt);
  EXPECT_EQ(back->shots.at(0).frameExact, std::nullopt);
  EXPECT_EQ(back->shots.at(2).frameExact, true);
  EXPECT_EQ(back->colour.looks->at(1).texture, std::nullopt);
  EXPECT_EQ(back->shotMap->shots.at(1).start, std::nullopt);
  EXPECT_EQ(back->typography.denseTextRatio, std::nullopt);

  // The enumerations key sets by their raw texts.
  QSet<Transition> transitions;
  for (const Shot& shot : back->shots) transitions.insert(shot.transition);
  EXPECT_EQ(transitions,
            (QSet<Transition>{Transition::cut, Transition::dissolve, Transition::fade}));

  Measurements changed = video;
  changed.sound->music->energyArc[5] = 0.999;
  EXPECT_NE(changed, video);
  EXPECT_NE(readMeasurements(changed.toJson()), video);
  Measurements negativeZero = video;
  negativeZero.colour.warmth = -0.0;
  Measurements zero = video;
  zero.colour.warmth = 0.0;
  EXPECT_EQ(negativeZero, zero);
}

TEST(ReferenceRecords, AFaultAnywhereFailsTheWholeRecordAndTolerableInputsRead) {
  using Path = QList<std::variant<QString, int>>;
  struct Case {
    const char* name;
    Path path;
    std::optional<QJsonValue> value;  // nothing: the key is removed
    // The failure's key path; empty when the record reads.
    const char* failsAt;
  };
  const Case cases[] = {
      {"an unknown transition",
       {"shots", 1, "transition"},
       QJsonValue("wipe"),
       "shots[1].transition"},
      {"a transition in other case",
       {"shots", 0, "transition"},
       QJsonValue("Cut"),
       "shots[0].transition"},
      {"pacing without fadeCount", {"pacing", "fadeCount"}, std::nullopt, "pacing.fadeCount"},
      {"a fractional shot count", {"pacing", "shotCount"}, QJsonValue(6.5), "pacing.shotCount"},
      {"frameExact as a number", {"shots", 2, "frameExact"}, QJsonValue(1), "shots[2].frameExact"},
      {"a shot map entry without camera",
       {"shotMap", "shots", 1, "camera"},
       std::nullopt,
       "shotMap.shots[1].camera"},
      {"a look whose colour read lacks ire",
       {"colour", "looks", 0, "read", "ire"},
       std::nullopt,
       "colour.looks[0].read.ire"},
      {"a texture read lacking grain",
       {"colour", "texture", "grain"},
       std::nullopt,
       "colour.texture.grain"},
      {"a font match without a score",
       {"typography", "systems", 0, "fontMatches", 0, "score"},
       std::nullopt,
       "typography.systems[0].fontMatches[0]"},
      {"an unknown format", {"format"}, QJsonValue("talkinghead"), "format"},
      {"an unknown motion character",
       {"motion", "character"},
       QJsonValue("Locked"),
       "motion.character"},
      {"a required text as null", {"sourceName"}, QJsonValue(QJsonValue::Null), "sourceName"},
      {"the shots as null", {"shots"}, QJsonValue(QJsonValue::Null), "shots"},
      {"a list element of another type",
       {"colour", "palette", 0},
       QJsonValue(7),
       "colour.palette[0]"},
      {"an energy arc value as text",
       {"sound", "music", "energyArc", 3},
       QJsonValue("0.6"),
       "sound.music.energyArc[3]"},
      {"a speech line that is not an object",
       {"speech", "sentences", 0},
       QJsonValue(2),
       "speech.sentences[0]"},
      {"frameExact as null", {"shots", 2, "frameExact"}, QJsonValue(QJsonValue::Null), ""},
      {"pacing without meanDissolveSeconds", {"pacing", "meanDissolveSeconds"}, std::nullopt, ""},
      {"a shot map entry without start", {"shotMap", "shots", 0, "start"}, std::nullopt, ""},
      {"looks as null", {"colour", "looks"}, QJsonValue(QJsonValue::Null), ""},
      {"samplingNote as null", {"samplingNote"}, QJsonValue(QJsonValue::Null), ""},
      {"the colour read's skin as null",
       {"colour", "read", "skin"},
       QJsonValue(QJsonValue::Null),
       ""},
      {"an unknown key at the top", {"producedBy"}, QJsonValue("another build"), ""},
      {"an unknown key in a shot", {"shots", 0, "cameraMove"}, QJsonValue(2), ""},
      {"an unknown key in a font match",
       {"typography", "systems", 0, "fontMatches", 0, "url"},
       QJsonValue("x"),
       ""},
  };
  const QJsonObject written = videoRecord().toJson();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject input = edited(written, c.path, c.value).toObject();
    QString failure;
    std::optional<Measurements> read;
    EXPECT_NO_THROW(read = readMeasurements(input, &failure));
    if (*c.failsAt) {
      EXPECT_FALSE(read);
      EXPECT_TRUE(failure.startsWith(QLatin1StringView(c.failsAt))) << failure.toStdString();
      continue;
    }
    ASSERT_TRUE(read) << failure.toStdString();
    // Unknown keys are dropped: writing again gives the record's own keys.
    EXPECT_EQ(read->toJson(), edited(written, c.path, std::nullopt).toObject());
  }

  // The records inside fail by the same rules when read on their own.
  const QJsonObject shot = written.value("shots").toArray().at(0).toObject();
  EXPECT_FALSE(
      Shot::fromJson(JsonReader(edited(shot, {"transition"}, QJsonValue("wipe")).toObject())));
  const QJsonObject map = written.value("shotMap").toObject();
  EXPECT_FALSE(
      ShotMap::fromJson(JsonReader(edited(map, {"shots", 0, "camera"}, std::nullopt).toObject())));
  QJsonObject bare = edited(map, {"shots", 0, "start"}, std::nullopt).toObject();
  for (const char* key : {"end", "motion", "text"})
    bare = edited(bare, {"shots", 0, QString::fromLatin1(key)}, std::nullopt).toObject();
  const std::optional<ShotMap> sparse = ShotMap::fromJson(JsonReader(bare));
  ASSERT_TRUE(sparse);
  const ShotMap::Shot& first = sparse->shots.at(0);
  EXPECT_FALSE(first.start || first.end || first.motion || first.text || first.spoken);
  EXPECT_EQ(first.camera, QStringLiteral("static close-up"));
  const QJsonObject look =
      written.value("colour").toObject().value("looks").toArray().at(0).toObject();
  EXPECT_FALSE(Look::fromJson(JsonReader(edited(look, {"read", "ire"}, std::nullopt).toObject())));
}

TEST(ReferenceRecords, LooksPresentButEmptyDifferFromNoLooks) {
  Measurements empty = videoRecord();
  empty.colour.looks = QList<Look>{};
  Measurements none = videoRecord();
  none.colour.looks.reset();
  EXPECT_NE(empty, none);
  EXPECT_EQ(empty.toJson().value("colour").toObject().value("looks"), QJsonArray());
  EXPECT_FALSE(none.toJson().value("colour").toObject().contains("looks"));
  EXPECT_EQ(readMeasurements(empty.toJson()), empty);
  EXPECT_EQ(readMeasurements(none.toJson()), none);
}

TEST(ReferenceRecords, ANumberJsonCannotCarryFailsTheWrite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    void (*spoil)(Measurements&, double);
    double value;
  };
  const Case cases[] = {
      {"a NaN at the top", [](Measurements& m, double v) { m.durationSeconds = v; }, nan},
      {"a NaN in a shot", [](Measurements& m, double v) { m.shots[1].ire = v; }, nan},
      {"an infinity in an optional",
       [](Measurements& m, double v) { m.shots[1].transitionSeconds = v; }, -inf},
      {"a NaN in an embedded colour read",
       [](Measurements& m, double v) { m.colour.looks->first().read.percentiles[2] = v; }, nan},
      {"an infinity in a list", [](Measurements& m, double v) { m.sound->music->energyArc[7] = v; },
       inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Measurements record = videoRecord();
    c.spoil(record, c.value);
    EXPECT_FALSE(writeJson(record));
    EXPECT_EQ(Measure::asDictionary(record), QJsonObject());
  }
  ShotMap map = *videoRecord().shotMap;
  EXPECT_EQ(Measure::asDictionary(map), map.toJson());
  map.shots[0].end = nan;
  EXPECT_EQ(Measure::asDictionary(map), QJsonObject());
}

}  // namespace
}  // namespace StyleReference
