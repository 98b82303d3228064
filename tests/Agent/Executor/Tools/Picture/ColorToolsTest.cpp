// "read_color": the reading chosen by the input, the reference and its
// looks, every V1 clip with its spread, one clip against the reference,
// one frame, texture, and the refusals. The document never changes.

#include "Agent/Executor/Tools/Picture/ColorTools.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/ToolHarness.h"
#include "Engine/Color/ClipColourTestSupport.h"
#include "Engine/Color/ColorCompare.h"
#include "Engine/Color/ColourAdvice.h"
#include "support/RecordBuilders.h"

#include <QMutex>

#include <limits>

namespace {

using namespace tooltest;
using ClipColourTest::flat;
using ClipColourTest::flatRenderer;
using StyleReference::Look;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

VideoClip clipAt(double start, double length, const QString& name, qint64 track = 0) {
  return RecordBuilders::videoClip(start, length, track, RecordBuilders::mediaUrl(name + ".mov"),
                                   name);
}

// A soft horizontal ramp, something a texture read can measure.
QImage ramp() {
  QImage image(320, 180, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int v = 60 + x * 100 / image.width();
      image.setPixelColor(x, y, QColor(v, v, v));
    }
  return image;
}

void useReference(StyleReference::Colour colour) {
  ReferenceLook::sources().lastAnalysis = [colour] {
    return std::optional(StyleReference::Measurements{.colour = colour});
  };
}

TEST(ColorTools, RegionsAreFourFiniteNumbers) {
  struct Case {
    const char* text;
    std::optional<QRectF> region;
  };
  const QRectF rect(0.1, 0.2, 0.5, 0.5);
  const Case cases[] = {
      {"0.1, 0.2, 0.5, 0.5", rect},
      {"0.1,\t0.2,,0.5 ,0.5", rect},
      {"x,0.1,0.2,0.5,0.5", QRectF(0.1, 0.2, 0.5, 0.5)},
      {"0.1,0.2,0.5", std::nullopt},
      {"0.1,0.2,0.5,0.5,0.9", std::nullopt},
      {"nan,0.2,0.5,0.5", std::nullopt},
      {"0.1,inf,0.5,0.5", std::nullopt},
      {"nan,0.1,0.2,0.5,0.5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ColorTools::parseRegion(c.text), c.region);
  }
}

TEST(ColorTools, SharesAndRecordsThatCannotBeWritten) {
  struct Case {
    double share;
    int percent;
  };
  for (const Case c : {Case{0.629, 62}, Case{1, 100}, Case{1.7, 100}, Case{-0.3, 0}, Case{kNaN, 0},
                       Case{kInf, 100}, Case{-kInf, 0}}) {
    SCOPED_TRACE(c.share);
    EXPECT_EQ(ColorTools::sharePercent(c.share), c.percent);
  }
  const QJsonObject nan{{"a", QJsonArray{1, QJsonObject{{"b", kNaN}}}}};
  EXPECT_EQ(ColorTools::encodable(nan), QJsonObject());
  const QJsonObject one{{"a", 1}};
  EXPECT_EQ(ColorTools::encodable(one), one);
}

TEST(ColorTools, SpreadVerdicts) {
  const QString together =
      "The shots already sit within a stop and a hair of each other; a single shared look will "
      "hold.";
  EXPECT_EQ(ColorTools::spreadVerdict(0, 0), together);
  EXPECT_EQ(ColorTools::spreadVerdict(12.0, 20.0), together);
  const QString apart = ColorTools::spreadVerdict(12.001, 3);
  EXPECT_TRUE(
      apart.startsWith("The shots do not sit together yet (median spread 12.001 IRE, "
                       "warmth spread 3.0). Balance each clip"))
      << apart.toStdString();
  EXPECT_NE(ColorTools::spreadVerdict(0, 20.001), together);
}

class ReadColor : public ::testing::Test {
 protected:
  ClipColourTest::PortsReset reset;
  Harness h;
};

TEST_F(ReadColor, TheReference) {
  EXPECT_EQ(h.run("read_color", {{"target", "reference"}}),
            ToolOutput::error("No reference is measured. analyze_reference (then "
                              "save_style_profile) first."));
  StyleReference::Colour colour;
  Look day;
  day.name = "day";
  day.share = 0.629;
  day.read = ColorRead::empty();
  day.read.read = "Day words.";
  for (int i = 0; i < 30; ++i) day.seconds.append(i);
  Look night = day;
  night.name = "night";
  night.share = 0.371;
  night.seconds = {4};
  night.texture = TextureRead{};
  night.texture->read = "Night grain.";
  colour.read = day.read;
  colour.looks = QList<Look>{day, night};
  colour.texture = TextureRead{};
  colour.texture->grain = 1.5;
  colour.texture->vignette = -0.5;
  useReference(colour);

  const QJsonObject result = h.run("read_color", {{"target", "reference"}, {"region", "0,0,1,1"}});
  EXPECT_EQ(result.value("target"), "reference");
  EXPECT_EQ(result.value("read").toObject(), day.read.toJson());
  const QJsonArray looks = result.value("looks").toArray();
  ASSERT_EQ(looks.size(), 2);
  EXPECT_EQ(looks.at(0).toObject().value("seconds").toArray().size(), 12);
  EXPECT_EQ(looks.at(0).toObject().value("texture"), QJsonValue(QJsonValue::Null));
  EXPECT_EQ(looks.at(1).toObject(), (QJsonObject{{"index", 1},
                                                 {"name", "night"},
                                                 {"share", 0.371},
                                                 {"seconds", QJsonArray{4}},
                                                 {"read", "Day words."},
                                                 {"texture", "Night grain."}}));
  EXPECT_EQ(result.value("note").toString(),
            "The reference has 2 distinct looks; `read` is the dominant one (day, 62% of frames). "
            "match_grade picks the nearest look per clip by default, or pass look:<index|word>.");
  EXPECT_EQ(result.value("texture").toObject(), colour.texture->toJson());
  QJsonArray kinds;
  for (const ClipEffect& e : colour.texture->effects())
    kinds.append(clipEffectKindRawValue(e.kind));
  EXPECT_FALSE(kinds.isEmpty());
  EXPECT_EQ(result.value("textureEffects").toArray(), kinds);

  // A hand-edited share far outside 0…1 still gives a result.
  colour.looks->first().share = 37.5;
  useReference(colour);
  EXPECT_TRUE(h.run("read_color", {{"target", "reference"}})
                  .value("note")
                  .toString()
                  .contains("(day, 100% of frames)"));
  // One look: neither rows nor a note.
  colour.looks = QList<Look>{day};
  colour.texture.reset();
  useReference(colour);
  const QJsonObject one = h.run("read_color", {{"target", "reference"}});
  EXPECT_FALSE(one.contains("looks") || one.contains("note") || one.contains("texture"));
}

TEST_F(ReadColor, EveryV1Clip) {
  ProjectState state;
  // Document order 0, 10, 5; a V2 clip is not listed. Warm, grey, cool.
  state.clips.append(clipAt(0, 5, "first"));
  state.clips.append(clipAt(10, 5, "third"));
  state.clips.append(clipAt(5, 5, "second"));
  state.clips.append(clipAt(0, 15, "above", 1));
  state.disabledVideoTracks = {1};
  h.load(state);
  h.tools().colour.renderer = flatRenderer([](double t) {
    if (t < 5) return QColor(200, 140, 90);
    if (t < 10) return QColor(128, 128, 128);
    return QColor(90, 130, 200);
  });
  const QJsonObject result = h.run("read_color", {{"target", "all"}});
  const QJsonArray rows = result.value("clips").toArray();
  ASSERT_EQ(rows.size(), 3);
  QStringList names;
  for (const QJsonValue& r : rows) names.append(r.toObject().value("name").toString());
  EXPECT_EQ(names, (QStringList{"first", "second", "third"}));
  const QJsonObject first = rows.at(0).toObject();
  EXPECT_EQ(first.value("clipId"), idOf(state.clips.at(0).id));
  EXPECT_EQ(first.value("skinOffset").isNull() || first.value("skinOffset").isDouble(), true);
  EXPECT_GT(first.value("warmth").toDouble(), rows.at(2).toObject().value("warmth").toDouble());
  const QJsonObject spread = result.value("spread").toObject();
  EXPECT_EQ(spread.value("warmth").toDouble(),
            ToolOutput::r3(first.value("warmth").toDouble() -
                           rows.at(2).toObject().value("warmth").toDouble()));
  EXPECT_EQ(result.value("verdict").toString(),
            ColorTools::spreadVerdict(spread.value("median").toDouble(),
                                      spread.value("warmth").toDouble()));

  // One clip: spreads of 0.
  ProjectState single;
  single.clips.append(clipAt(0, 5, "only"));
  h.load(single);
  const QJsonObject alone = h.run("read_color", {{"target", "all"}});
  EXPECT_EQ(alone.value("spread").toObject(),
            (QJsonObject{{"median", 0}, {"warmth", 0}, {"saturation", 0}}));

  ProjectState audioOnly;
  audioOnly.audio.append(AudioClip{});
  h.load(audioOnly);
  h.tools().colour.renderer = &FrameCapture::renderedFrameNow;
  EXPECT_EQ(h.run("read_color", {{"target", "all"}}), ToolOutput::error("No V1 footage to read"));
  EXPECT_EQ(h.run("read_color", {{"atSeconds", 3}}),
            ToolOutput::error("Could not render a frame at 3.0s"));
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST_F(ReadColor, OneClipAgainstTheReference) {
  ProjectState state;
  state.clips.append(clipAt(0, 4, "wide"));
  state.clips.append(clipAt(0, 4, "insert", 2));
  state.audio.append(AudioClip{});
  h.load(state);
  h.tools().colour.renderer = flatRenderer([](double) { return QColor(97, 97, 97); });
  const QString wide = idOf(state.clips.at(0).id);

  for (const QJsonObject& input :
       {QJsonObject{{"target", "clip"}}, QJsonObject{{"target", "clip"}, {"clipId", "nope"}},
        QJsonObject{{"clipId", wide.toLower()}},
        QJsonObject{{"clipId", idOf(state.audio.at(0).id)}}})
    EXPECT_EQ(h.run("read_color", input), ToolOutput::error("clipId required for target clip"));

  // Without a reference: no delta.
  const QJsonObject plain = h.run("read_color", {{"clipId", wide}});
  EXPECT_EQ(plain.value("target"), "clip");
  EXPECT_EQ(plain.value("clipId"), wide);
  EXPECT_EQ(plain.value("name"), "wide");
  const ColorRead once = ColorRead::measure(flat(QColor(97, 97, 97)));
  const ColorRead grey = ColorRead::combine({once, once, once});
  EXPECT_EQ(plain.value("read").toObject(), grey.toJson());
  EXPECT_EQ(plain.value("suggestedMoves").toArray().size(), ColourAdvice::suggest(grey).size());
  EXPECT_FALSE(plain.contains("deltaToReference"));
  // The V3 clip is read too.
  EXPECT_EQ(h.run("read_color", {{"clipId", idOf(state.clips.at(1).id)}}).value("name"), "insert");

  // A reference without texture: deltas, and texture without its delta.
  StyleReference::Colour colour;
  colour.read = grey;
  colour.read->median = grey.median + 7.5;
  useReference(colour);
  h.tools().colour.renderer = [](const ProjectState&, double t, double size) {
    return FrameCapture::Rendered{size > 1000 ? ramp() : flat(QColor(97, 97, 97)), t};
  };
  const QJsonObject against = h.run("read_color", {{"clipId", wide}, {"texture", true}});
  const QJsonObject delta = against.value("deltaToReference").toObject();
  EXPECT_DOUBLE_EQ(delta.value("median").toDouble(), 7.5);
  EXPECT_EQ(delta.value("shadowsCast").toString(),
            grey.shadows.name + " → " + colour.read->shadows.name);
  EXPECT_EQ(delta.value("verdict").toString(), grey.seam(*colour.read).verdict);
  EXPECT_TRUE(against.value("texture").isObject());
  EXPECT_FALSE(against.contains("textureDeltaToReference"));

  h.tools().colour.renderer = flatRenderer([](double) { return QColor(); });
  EXPECT_EQ(h.run("read_color", {{"clipId", wide}}), ToolOutput::error("Could not render wide"));
}

TEST_F(ReadColor, OneFrame) {
  ProjectState state;
  state.clips.append(clipAt(0, 4, "wide"));
  h.load(state);
  h.playback.seek(2);
  QMutex lock;
  QList<std::pair<double, double>> renders;  // (time, size)
  h.tools().colour.renderer = [&](const ProjectState&, double t, double size) {
    QMutexLocker hold(&lock);
    renders.append({t, size});
    return FrameCapture::Rendered{ramp(), std::min(t, 3.95)};
  };
  struct Case {
    const char* name;
    QJsonObject input;
    double at;
  };
  const Case cases[] = {
      {"empty input: the playhead", {}, 2},
      {"a time as text: the playhead", {{"atSeconds", "3"}}, 2},
      {"frame ignores the clip", {{"target", "frame"}, {"clipId", "x"}, {"atSeconds", 1}}, 1},
      {"Clip is not clip", {{"target", "Clip"}, {"atSeconds", 1.25}}, 1.25},
      {"past the end reports the asked time", {{"atSeconds", 60}}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renders.clear();
    const QJsonObject result = h.run("read_color", c.input);
    EXPECT_EQ(result.value("target"), "frame");
    EXPECT_EQ(result.value("atSeconds").toDouble(), c.at);
    EXPECT_FALSE(result.contains("deltaToReference"));
    EXPECT_FALSE(result.contains("texture"));
    ASSERT_EQ(renders.size(), 1);
    EXPECT_EQ(renders.first(), std::make_pair(c.at, 384.0));
  }

  // Texture comes off a 1920 render and is compared with the reference's.
  StyleReference::Colour colour;
  colour.read = ColorRead::empty();
  colour.texture = TextureRead{};
  colour.texture->grain = 1.5;
  useReference(colour);
  renders.clear();
  const QJsonObject textured = h.run("read_color", {{"atSeconds", 1}, {"texture", true}});
  EXPECT_EQ(renders, (QList<std::pair<double, double>>{{1, 384}, {1, 1920}}));
  EXPECT_TRUE(textured.value("texture").isObject());
  EXPECT_TRUE(textured.value("textureDeltaToReference").toObject().contains("notes"));
  EXPECT_FALSE(textured.contains("deltaToReference"));
}

TEST_F(ReadColor, SubjectReadsLookTheMatteUpUnderV1Only) {
  ProjectState state;
  VideoClip wide = clipAt(0, 4, "wide");
  wide.sourceStart = 10;
  state.clips.append(wide);
  h.load(state);
  h.tools().colour.renderer = flatRenderer([](double) { return QColor(97, 97, 97); });
  h.tools().storeEdits.subjectMode = [](const QJsonValue&) {
    return std::optional(SubjectMaskMode::person());
  };
  QList<double> asked;
  h.tools().colour.matte = [&](const QUrl&, double sourceSeconds, const SubjectMaskMode&) {
    asked.append(sourceSeconds);
    return QImage();  // not baked yet: the whole frame is read
  };
  const QJsonObject inside = h.run("read_color", {{"atSeconds", 1.5}, {"subject", "person"}});
  EXPECT_EQ(asked, QList<double>{11.5});
  EXPECT_EQ(inside.value("target"), "frame");
  const QJsonObject outside = h.run("read_color", {{"atSeconds", 6}, {"subject", "person"}});
  EXPECT_EQ(asked.size(), 1) << "no clip under the time: no matte";
  EXPECT_TRUE(outside.contains("read"));
}

}  // namespace
