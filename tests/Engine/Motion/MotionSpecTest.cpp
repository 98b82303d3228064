#include "Engine/Model/MotionClip.h"
#include "Engine/Model/MotionSpec.h"
#include "MotionTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <limits>

using namespace MotionTest;

namespace {

// A scene-structured title card with the shorthand objects, a counter, a
// web layer, controls, a camera and a surface.
const char* kTitleCard = R"({
  "durationSeconds": 6,
  "background": "#0B0B0C",
  "persistent": false,
  "layers": [
    {"kind": "rect", "widthRel": 1, "heightRel": 1, "colorHex": "#1A1A1D",
     "fillGradient": {"colors": ["#1A1A1D", "#2B2B30"], "angleDeg": 90}},
    {"kind": "group", "name": "Intro", "childDurationSec": 3, "childTimeOffsetSec": 0,
     "children": [
       {"kind": "text", "text": "Launch day", "sizeRel": 0.09, "fontWeight": "bold",
        "unit": "word", "unitStaggerSec": 0.08, "unitFrom": {"y": 0.35, "opacity": 0},
        "unitEasing": "expoOut", "stroke": {"width": 6}, "shadow": {"radius": 20},
        "animations": [
          {"property": "opacity", "from": 0, "to": 1, "startSec": 0.2, "endSec": 0.8,
           "easing": "expoOut"},
          {"property": "y", "from": 0.55, "to": 0.5, "endSec": 0.8, "easing": "bezier",
           "bez": [0.2, 0.8, 0.2, 1]}]},
       {"kind": "text", "text": "0", "countFrom": 0, "countTo": 1200, "countStartSec": 0.5,
        "countEndSec": 2.5, "countSuffix": "+", "countEasing": "expoOut", "y": 0.7}]},
    {"kind": "group", "name": "Outro", "childDurationSec": 3, "childTimeOffsetSec": 3,
     "children": [
       {"kind": "web", "name": "Signup", "html": "<!doctype html><html><body><button>Join</button></body></html>",
        "webFps": 30},
       {"kind": "path", "points": [[0.1, 0.9], [0.5, 0.8], [0.9, 0.9]], "smooth": true,
        "animations": [{"property": "trim", "from": 0, "to": 1, "endSec": 1.2, "easing": "linear",
                        "loop": true, "pingPong": true, "wiggleHz": 2, "wiggleAmount": 0.01}]}]},
    {"kind": "image", "assetId": "logo-1", "chromaKeyHex": "#FFFFFF", "x": 0.9, "y": 0.1,
     "sizeRel": 0.08, "depth": 0, "maskWith": 0, "repeatCount": 3, "repeatOffsetX": 0.02,
     "repeatValues": ["a", "b", "c"], "repeatNumbers": [0.2, 0.4, 0.6], "repeatField": "opacity"}
  ],
  "controls": [
    {"id": "accent", "label": "Accent", "type": "color", "stringValue": "#A8C152",
     "targets": [{"path": [1, 0], "field": "colorHex"}, {"layerIndex": 0, "field": "colorHex"}]},
    {"id": "length", "label": "Length", "min": 1, "max": 10, "step": 0.5, "numberValue": 6,
     "targets": [{"field": "durationSeconds"}]},
    {"id": "style", "label": "Style", "type": "select", "options": ["clean", "bold"],
     "stringValue": "clean", "targets": []}
  ],
  "camera": {"animations": [{"property": "scale", "from": 1, "to": 1.08, "endSec": 6,
                             "easing": "easeInOut"}], "x": 0, "y": 0},
  "surface": {"grain": 0.2, "glow": 0.1}
})";

// A lower third clip as a project stores it, karaoke words included.
const char* kLowerThirdClip = R"({
  "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
  "name": "Speaker name",
  "prompt": "lower third with my name",
  "timelineStart": 12.5,
  "track": 1,
  "label": "olive",
  "behindSubject": "track:the man",
  "spec": {
    "durationSeconds": 3.5,
    "layers": [
      {"kind": "rect", "x": 0.22, "y": 0.82, "widthRel": 0.34, "heightRel": 0.08,
       "cornerRadiusRel": 0.5, "colorHex": "#111111", "opacity": 0.85, "blend": "multiply"},
      {"kind": "text", "text": "Ada Lovelace", "x": 0.22, "y": 0.82, "sizeRel": 0.045,
       "anchor": "left", "alignment": "left", "fontName": "Inter", "fontAxes": {"wght": 650},
       "karaoke": true, "karaokeColorHex": "#A8C152",
       "words": [{"text": "Ada", "start": 0.2, "end": 0.5}, {"text": "Lovelace", "start": 0.5, "end": 1.1}],
       "delivery": "punch", "deliveryStartSec": 0.2,
       "animations": [{"property": "x", "from": 0.18, "to": 0.22, "endSec": 0.6, "easing": "spring",
                       "springDamping": 12, "springStiffness": 170},
                      {"property": "opacity", "from": 1, "to": 0, "startSec": 3, "endSec": 3.5,
                       "easing": "expoIn", "overshootBy": 0.1}]}
    ]
  }
})";

// Every value the input states, except the shorthand objects and nulls, is
// in `written` unchanged (numbers numerically, arrays element by element).
void expectKeeps(const QJsonValue& input, const QJsonValue& written, const QString& path) {
  SCOPED_TRACE(path.toStdString());
  if (input.isObject()) {
    ASSERT_TRUE(written.isObject());
    const QJsonObject in = input.toObject(), out = written.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
      const QString& key = it.key();
      if (it->isNull() || key == "fillGradient" || key == "stroke" || key == "shadow") continue;
      ASSERT_TRUE(out.contains(key)) << "missing " << key.toStdString();
      expectKeeps(*it, out.value(key), joinPath(path, key));
    }
  } else if (input.isArray()) {
    ASSERT_TRUE(written.isArray());
    const QJsonArray in = input.toArray(), out = written.toArray();
    ASSERT_EQ(in.size(), out.size());
    for (qsizetype i = 0; i < in.size(); ++i) expectKeeps(in.at(i), out.at(i), indexPath(path, i));
  } else {
    EXPECT_EQ(input, written);
  }
}

}  // namespace

TEST(MotionSpec, DocumentsWriteBackCompleteAndUnchanged) {
  struct Case {
    const char* name;
    const char* json;
    bool isClip;
  };
  const Case cases[] = {{"title card", kTitleCard, false},
                        {"lower third clip", kLowerThirdClip, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject input = object(c.json);
    const QJsonObject written = c.isClip ? MotionClip::fromJson(JsonReader(input)).toJson()
                                         : MotionSpec::fromJson(JsonReader(input)).toJson();
    expectKeeps(input, written, {});
    // The complete form is a fixed point: read again, it writes the same JSON.
    const QJsonObject again = c.isClip ? MotionClip::fromJson(JsonReader(written)).toJson()
                                       : MotionSpec::fromJson(JsonReader(written)).toJson();
    EXPECT_EQ(again, written);
  }
}

TEST(MotionSpec, FixtureReadsWithShorthandsSpreadAndControlsKept) {
  const MotionSpec spec = MotionSpec::fromJson(reader(kTitleCard));
  ASSERT_EQ(spec.layers.size(), 4);
  EXPECT_EQ(spec.layers[0].gradientColorHex, "#2B2B30");
  EXPECT_EQ(spec.layers[0].gradientAngleDeg, 90);
  const MotionLayer& title = spec.layers[1].children->at(0);
  EXPECT_EQ(title.strokeColorHex, "#FFFFFF");
  EXPECT_EQ(title.strokeWidth, 6);
  EXPECT_EQ(title.shadowColorHex, "#000000");
  EXPECT_EQ(title.shadowRadius, 20);
  EXPECT_EQ(spec.layers[2].children->at(0).sizeRel, 1.0);  // web layer
  EXPECT_EQ(spec.controls[1].neutralNumber, 6);
  EXPECT_FALSE(spec.controls[0].neutralNumber.has_value());
  EXPECT_EQ(spec.controls[0].targets[0].path, (QList<int>{1, 0}));
  ASSERT_TRUE(spec.camera.has_value());
  EXPECT_EQ(spec.camera->scale, 1);
  EXPECT_EQ(spec.surface->glowRadius, std::nullopt);
}

TEST(MotionSpec, EmptyObjectReadsDefaultsAndWritesOnlyNonOptionalKeys) {
  const MotionSpec spec = MotionSpec::fromJson(reader("{}"));
  EXPECT_EQ(spec.durationSeconds, 4.0);
  EXPECT_EQ(spec.background, "transparent");
  EXPECT_TRUE(spec.layers.isEmpty() && spec.controls.isEmpty());
  EXPECT_FALSE(spec.camera || spec.surface || spec.persistent);
  EXPECT_EQ(spec.toJson().keys(),
            (QStringList{"background", "controls", "durationSeconds", "layers", "persistent"}));

  // Nothing is clamped while reading.
  EXPECT_EQ(MotionSpec::fromJson(reader(R"({"durationSeconds":-1})")).durationSeconds, -1);

  const MotionCamera camera = MotionCamera::fromJson(reader("{}"));
  EXPECT_EQ(camera.toJson().keys(), (QStringList{"animations", "rotationDeg", "scale", "x", "y"}));
  EXPECT_TRUE(MotionSurface::fromJson(reader("{}")).toJson().isEmpty());
}

TEST(MotionSpec, AnimationDefaultsAndRequiredKeys) {
  const MotionAnimation a =
      MotionAnimation::fromJson(reader(R"({"property":"rotationY","from":0,"to":90,"endSec":1})"));
  EXPECT_EQ(a.property, MotionAnimation::Property::rotationY);
  EXPECT_EQ(a.easing, MotionAnimation::Easing::easeInOut);
  EXPECT_EQ(a.startSec, 0);
  EXPECT_FALSE(a.loop || a.pingPong || a.bez || a.wiggleHz);
  EXPECT_EQ(a.toJson().keys(), (QStringList{"easing", "endSec", "from", "loop", "pingPong",
                                            "property", "startSec", "to"}));

  // Values are not checked against each other.
  const MotionAnimation odd = MotionAnimation::fromJson(reader(
      R"({"property":"x","from":0,"to":1,"startSec":2,"endSec":1,"bez":[1],"easing":"linear"})"));
  EXPECT_EQ(odd.endSec, 1);
  EXPECT_EQ(odd.bez, (QList<double>{1}));

  for (const char* key : {"property", "from", "to", "endSec"}) {
    QJsonObject o = object(R"({"property":"x","from":0,"to":1,"endSec":1})");
    o.remove(QLatin1String(key));
    EXPECT_EQ(failure([&] { MotionAnimation::fromJson(JsonReader(o, "a")); }),
              QStringLiteral("a.%1: missing required key").arg(QLatin1String(key)));
  }
}

TEST(MotionSpec, ControlsGetFreshIdsAndNeutralNumberFromTheValue) {
  const char* json = R"({"label":"Size","numberValue":0.3,"neutralNumber":0.8})";
  const MotionControl first = MotionControl::fromJson(reader(json));
  const MotionControl second = MotionControl::fromJson(reader(json));
  EXPECT_FALSE(first.id.isEmpty());
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.neutralNumber, 0.3);
  EXPECT_EQ(first.type, "number");
  EXPECT_EQ(first.min, 0);
  EXPECT_EQ(first.max, 1);
  EXPECT_EQ(first.toJson().value("neutralNumber").toDouble(), 0.3);

  // Read back, a changed value becomes the new neutral number.
  MotionControl moved = first;
  moved.numberValue = 0.6;
  EXPECT_EQ(MotionControl::fromJson(JsonReader(moved.toJson())).neutralNumber, 0.6);

  EXPECT_EQ(failure([] { MotionControl::fromJson(reader(R"({"id":"k"})", "controls[0]")); }),
            "controls[0].label: missing required key");
  EXPECT_EQ(failure([] {
              MotionControl::fromJson(reader(R"({"label":"k","targets":[{"layerIndex":1}]})"));
            }),
            "targets[0].field: missing required key");
  EXPECT_EQ(
      failure([] {
        MotionControl::fromJson(reader(R"({"label":"k","targets":[{"path":[0.5],"field":"x"}]})"));
      }),
      "targets[0].path[0]: expected an integer");
}

TEST(MotionSpec, ShiftClockMovesRampsAndUnitTimesOnly) {
  MotionSpec spec = MotionSpec::fromJson(reader(R"({
    "durationSeconds": 5,
    "layers": [
      {"kind": "text", "deliveryStartSec": 2, "letterStartSec": 1, "countStartSec": 1,
       "countEndSec": 2, "words": [{"text": "a", "start": 2, "end": 3}],
       "animations": [{"property": "x", "from": 0, "to": 1, "startSec": 2, "endSec": 3}]},
      {"kind": "group", "childTimeOffsetSec": 1, "childDurationSec": 3, "children": [
        {"kind": "group", "children": [
          {"kind": "text", "unit": "letter", "unitStartSec": 2, "unitTimes": [2, 2.5],
           "animations": [{"property": "opacity", "from": 0, "to": 1, "startSec": 1.5, "endSec": 4}]}]}]},
      {"kind": "text", "unitStartSec": 2, "unitTimes": [2, 3]}
    ],
    "camera": {"x": 0.1, "animations": [{"property": "scale", "from": 1, "to": 2, "startSec": 1, "endSec": 5}]}
  })"));
  const MotionSpec before = spec;
  spec.shiftClock(1.5);

  EXPECT_EQ(spec.durationSeconds, 5);
  const MotionLayer& top = spec.layers[0];
  EXPECT_EQ(top.animations[0].startSec, 0.5);
  EXPECT_EQ(top.animations[0].endSec, 1.5);
  // Deliveries, letters, counters and karaoke words keep their times.
  MotionLayer unshifted = top;
  unshifted.animations = before.layers[0].animations;
  EXPECT_TRUE(unshifted == before.layers[0]);

  const MotionLayer& group = spec.layers[1];
  EXPECT_EQ(group.childTimeOffsetSec, 1);
  EXPECT_EQ(group.childDurationSec, 3);
  const MotionLayer& deep = group.children->at(0).children->at(0);
  EXPECT_EQ(deep.animations[0].startSec, 0);
  EXPECT_EQ(deep.animations[0].endSec, 2.5);
  EXPECT_EQ(deep.unitStartSec, 0.5);
  EXPECT_EQ(deep.unitTimes, (QList<double>{0.5, 1.0}));

  // Without a unit, unit times stay.
  EXPECT_TRUE(spec.layers[2] == before.layers[2]);

  EXPECT_EQ(spec.camera->animations[0].startSec, -0.5);
  EXPECT_EQ(spec.camera->animations[0].endSec, 3.5);
  EXPECT_EQ(spec.camera->x, 0.1);

  // A head extension shifts back: the document returns to what it was.
  spec.shiftClock(-1.5);
  EXPECT_TRUE(spec == before);
}

TEST(MotionClip, DurationFloorsAtTwoTenths) {
  struct Case {
    const char* name;
    double seconds;
    double duration;
  };
  const Case cases[] = {
      {"default spec", 4.0, 4.0}, {"short", 0.1, 0.2},
      {"zero", 0, 0.2},           {"negative", -3, 0.2},
      {"just above", 0.25, 0.25}, {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionClip clip;
    clip.timelineStart = 10;
    clip.spec.durationSeconds = c.seconds;
    EXPECT_EQ(clip.duration(), c.duration);
    EXPECT_EQ(clip.timelineEnd(), 10 + c.duration);
    EXPECT_EQ(clip.spec.durationSeconds == c.seconds, !std::isnan(c.seconds));  // never rewritten
  }
}

TEST(MotionClip, ReadingDefaultsRequiredKeysAndFailurePaths) {
  const char* minimal = R"({"name":"Title","spec":{}})";
  const MotionClip first = MotionClip::fromJson(reader(minimal));
  const MotionClip second = MotionClip::fromJson(reader(minimal));
  EXPECT_FALSE(first.id.isNull());
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.prompt, "");
  EXPECT_EQ(first.timelineStart, 0);
  EXPECT_EQ(first.track, 0);
  EXPECT_EQ(first.label, ClipLabel::none);
  EXPECT_FALSE(first.behindSubject.has_value());
  EXPECT_EQ(first.duration(), 4.0);
  EXPECT_FALSE(first.toJson().contains("behindSubject"));

  const MotionClip stored = MotionClip::fromJson(reader(kLowerThirdClip));
  EXPECT_EQ(stored.id, QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
  EXPECT_EQ(stored.label, ClipLabel::olive);
  EXPECT_EQ(stored.behindSubject, SubjectMaskMode::tracked("the man"));
  EXPECT_EQ(stored.timelineEnd(), 16);
  EXPECT_TRUE(MotionClip::fromJson(JsonReader(stored.toJson())) == stored);

  // Tracks share the video clips' 64-bit numbering: a number past the 32-bit
  // range reads and writes back like any other.
  const MotionClip far =
      MotionClip::fromJson(reader(R"({"name":"a","spec":{},"track":5000000000})"));
  EXPECT_EQ(far.track, Q_INT64_C(5000000000));
  EXPECT_EQ(far.toJson().value("track").toInteger(), Q_INT64_C(5000000000));

  struct Case {
    const char* name;
    const char* json;
    QString expected;
  };
  const Case cases[] = {
      {"no name", R"({"spec":{}})", "motions[0].name: missing required key"},
      {"no spec", R"({"name":"a"})", "motions[0].spec: missing required key"},
      {"unknown label", R"({"name":"a","spec":{},"label":"red"})", "motions[0].label"},
      {"rejected matte mode", R"({"name":"a","spec":{},"behindSubject":"track:  "})",
       "motions[0].behindSubject"},
      {"fractional track", R"({"name":"a","spec":{},"track":1.5})",
       "motions[0].track: expected an integer"},
      {"bad id", R"({"id":"nope","name":"a","spec":{}})", "motions[0].id: expected a UUID"},
      {"deep bad kind",
       R"({"name":"a","spec":{"layers":[{"kind":"text"},{"kind":"rect"},{"kind":"blob"}]}})",
       "motions[0].spec.layers[2].kind: unknown value \"blob\""},
      {"bad camera ramp",
       R"({"name":"a","spec":{"camera":{"animations":[{"property":"x","from":0,"to":1,"endSec":1,"easing":"fast"}]}}})",
       "motions[0].spec.camera.animations[0].easing: unknown value \"fast\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(failure([&] {
                  MotionClip::fromJson(reader(c.json, "motions[0]"));
                }).startsWith(c.expected));
  }
}

TEST(MotionSpec, CopiesShareUnchangedLayerLists) {
  const MotionSpec spec = MotionSpec::fromJson(reader(kTitleCard));
  MotionSpec copy = spec;
  EXPECT_EQ(copy.layers.constData(), spec.layers.constData());
  copy.background = "#FFFFFF";
  EXPECT_EQ(copy.layers.constData(), spec.layers.constData());
  copy.layers[0].x = 0.1;  // detaches only the edited copy
  EXPECT_NE(copy.layers.constData(), spec.layers.constData());
  EXPECT_EQ(spec.layers[0].x, 0.5);
}
