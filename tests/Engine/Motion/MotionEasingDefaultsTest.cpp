// The house easings written into agent documents: the easing chosen for a
// ramp by property, values and start, the scope each layer is judged
// against, and the documents left exactly as they were.

#include "Engine/Motion/MotionEasingDefaults.h"
#include "MotionTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString easingOf(const char* animation, double duration) {
  return MotionDefaults::easing(MotionTest::object(animation), duration)
      .value_or(QStringLiteral("(none)"));
}

QJsonObject applied(const char* document) {
  QJsonObject o = MotionTest::object(document);
  MotionDefaults::applyAgentEasing(o);
  return o;
}

QString dump(const QJsonObject& o) {
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

TEST(MotionEasingDefaults, EasingByPropertyValuesAndStart) {
  struct Case {
    const char* name;
    const char* animation;
    double duration;
    const char* want;
  };
  const Case cases[] = {
      {"opacity to 0 leaves", R"({"property":"opacity","from":1,"to":0})", 4, "expoIn"},
      {"opacity to 0.05 leaves", R"({"property":"opacity","from":1,"to":0.05})", 4, "expoIn"},
      {"opacity to 0.06 arrives", R"({"property":"opacity","from":1,"to":0.06})", 4, "expoOut"},
      {"opacity in", R"({"property":"opacity","from":0,"to":1})", 4, "expoOut"},
      {"opacity without values", R"({"property":"opacity"})", 4, "expoOut"},
      {"opacity between visible values", R"({"property":"opacity","from":0.4,"to":1})", 4,
       "expoOut"},
      {"scale settles from larger", R"({"property":"scale","from":1.2,"to":1})", 4, "expoOut"},
      {"width collapses", R"({"property":"width","from":1,"to":0,"startSec":0})", 4, "expoIn"},
      {"trim falling to 0.01", R"({"property":"trim","from":0.02,"to":0.01})", 4, "expoIn"},
      {"blur into focus", R"({"property":"blur","from":12,"to":0})", 4, "expoOut"},
      {"blur out", R"({"property":"blur","from":0,"to":12})", 4, "expoIn"},
      {"blur holding", R"({"property":"blur","from":5,"to":5})", 4, "expoIn"},
      {"x at 60% leaves", R"({"property":"x","from":0,"to":1,"startSec":2.4})", 4, "expoIn"},
      {"x just before 60%", R"({"property":"x","from":0,"to":1,"startSec":2.39})", 4, "expoOut"},
      {"y judged against a short scope", R"({"property":"y","startSec":0.72})", 1.2, "expoIn"},
      {"rotation early", R"({"property":"rotation","startSec":1})", 4, "expoOut"},
      {"unknown property by start", R"({"property":"spin","startSec":3})", 4, "expoIn"},
      {"missing property by start", R"({"startSec":3})", 4, "expoIn"},
      {"property of the wrong case", R"({"property":"Opacity","from":1,"to":0})", 4, "expoOut"},
      {"values of the wrong type read as 0",
       R"({"property":"opacity","from":"1","to":0,"startSec":"3"})", 4, "expoOut"},
      {"looping ramp gets none", R"({"property":"opacity","from":1,"to":0,"loop":true})", 4,
       "(none)"},
      {"loop false is judged", R"({"property":"opacity","from":1,"to":0,"loop":false})", 4,
       "expoIn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(easingOf(c.animation, c.duration), QString::fromUtf8(c.want));
  }
}

TEST(MotionEasingDefaults, FillsMissingEasingsThroughTheLayerTree) {
  // No "durationSeconds": top-level ramps are judged against 4 s. The group
  // judges its children against its own childDurationSec (2 s, so 1.2 s is
  // the line), its own ramps against the document; the grandchild inside a
  // group without childDurationSec keeps the nearest one.
  const QJsonObject got = applied(R"({
    "layers": [
      {"kind": "text", "animations": [
        {"property": "x", "startSec": 2.4},
        {"property": "x", "startSec": 2.39},
        {"property": "opacity", "from": 1, "to": 0, "easing": null},
        {"property": "opacity", "from": 1, "to": 0, "easing": "linear"},
        {"property": "opacity", "from": 0, "to": 1, "loop": true}
      ]},
      {"kind": "group", "childDurationSec": 2,
       "animations": [{"property": "y", "startSec": 1.3}],
       "children": [
         {"kind": "rect", "animations": [{"property": "y", "startSec": 1.2}]},
         {"kind": "group", "children": [
           {"kind": "rect", "animations": [{"property": "y", "startSec": 1.19}]}
         ]}
       ]}
    ]
  })");
  const QJsonObject want = MotionTest::object(R"({
    "layers": [
      {"kind": "text", "animations": [
        {"property": "x", "startSec": 2.4, "easing": "expoIn"},
        {"property": "x", "startSec": 2.39, "easing": "expoOut"},
        {"property": "opacity", "from": 1, "to": 0, "easing": null},
        {"property": "opacity", "from": 1, "to": 0, "easing": "linear"},
        {"property": "opacity", "from": 0, "to": 1, "loop": true}
      ]},
      {"kind": "group", "childDurationSec": 2,
       "animations": [{"property": "y", "startSec": 1.3, "easing": "expoOut"}],
       "children": [
         {"kind": "rect", "animations": [{"property": "y", "startSec": 1.2, "easing": "expoIn"}]},
         {"kind": "group", "children": [
           {"kind": "rect", "animations": [{"property": "y", "startSec": 1.19, "easing": "expoOut"}]}
         ]}
       ]}
    ]
  })");
  EXPECT_EQ(dump(got), dump(want));

  // "durationSeconds" decides the top-level scope when it is a number.
  const QJsonObject longer =
      applied(R"({"durationSeconds": 10, "layers": [{"animations": [{"property": "x",
                  "startSec": 2.4}]}]})");
  EXPECT_EQ(longer["layers"][0]["animations"][0]["easing"].toString(), "expoOut");
  const QJsonObject notANumber =
      applied(R"({"durationSeconds": "10", "layers": [{"animations": [{"property": "x",
                  "startSec": 2.4}]}]})");
  EXPECT_EQ(notANumber["layers"][0]["animations"][0]["easing"].toString(), "expoIn");
}

TEST(MotionEasingDefaults, MalformedPartsAreLeftExactlyAsTheyWere) {
  struct Case {
    const char* name;
    const char* document;
  };
  const Case untouched[] = {
      {"no layers", R"({"durationSeconds": 4})"},
      {"layers not an array", R"({"layers": {"kind": "text"}})"},
      {"one layer not an object",
       R"({"layers": [{"animations": [{"property": "opacity", "from": 0, "to": 1}]}, "text"]})"},
      {"animations not all objects",
       R"({"layers": [{"animations": [{"property": "opacity", "from": 0, "to": 1}, 3]}]})"},
      {"animations not an array", R"({"layers": [{"animations": {"property": "x"}}]})"},
      {"camera ramps are not visited",
       R"({"layers": [], "camera": {"animations": [{"property": "scale", "from": 1, "to": 1.1}]}})"},
  };
  for (const Case& c : untouched) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(applied(c.document)), dump(MotionTest::object(c.document)));
  }

  // A layer whose children hold a non-object keeps them as they are, while
  // its own ramps are still filled in.
  const QJsonObject got = applied(R"({"layers": [{"kind": "group",
      "animations": [{"property": "opacity", "from": 0, "to": 1}],
      "children": [{"animations": [{"property": "opacity", "from": 0, "to": 1}]}, null]}]})");
  EXPECT_EQ(dump(got), dump(MotionTest::object(R"({"layers": [{"kind": "group",
      "animations": [{"property": "opacity", "from": 0, "to": 1, "easing": "expoOut"}],
      "children": [{"animations": [{"property": "opacity", "from": 0, "to": 1}]}, null]}]})")));
}
