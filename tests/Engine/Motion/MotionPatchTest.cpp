// JSON-patch operations over a motion document's JSON form: pointer tokens,
// the index rules, every failure text, and all-or-nothing application.

#include "Engine/Motion/MotionPatch.h"
#include "MotionTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Three layers; layer 0 has x but no fontName.
const char* kDoc = R"({"durationSeconds": 4, "background": "transparent",
  "layers": [{"kind": "text", "x": 0.1}, {"kind": "rect"}, {"kind": "circle"}]})";

QJsonArray ops(const char* json) {
  return QJsonDocument::fromJson(QByteArray("[") + json + "]").array();
}

QJsonObject doc() { return MotionTest::object(kDoc); }

QStringList kinds(const QJsonObject& tree) {
  QStringList out;
  for (const QJsonValue& l : tree.value("layers").toArray())
    out.append(l.toObject().value("kind").toString());
  return out;
}

}  // namespace

TEST(MotionPatch, TokensFollowJsonPointer) {
  struct Case {
    const char* name;
    QString path;
    std::optional<QStringList> want;
  };
  const Case cases[] = {
      {"empty is the whole document", "", QStringList{}},
      {"slash alone is the whole document", "/", QStringList{}},
      {"plain path", "/layers/0/x", QStringList{"layers", "0", "x"}},
      {"append marker", "/layers/-", QStringList{"layers", "-"}},
      {"escaped slash", "/a~1b", QStringList{"a/b"}},
      {"escapes in order", "/~01", QStringList{"~1"}},
      {"trailing empty token", "/layers/", QStringList{"layers", ""}},
      {"no leading slash is no pointer", "layers/0/x", std::nullopt},
      {"a bare word is no pointer", "layers", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MotionPatch::tokens(c.path), c.want);
  }
}

TEST(MotionPatch, AppliesOperationsInOrder) {
  struct Case {
    const char* name;
    const char* patch;
    std::function<void(QJsonObject&)> want;  // the edit expected on doc()
  };
  const auto layerAt = [](QJsonObject& d, int i, const std::function<void(QJsonObject&)>& f) {
    QJsonArray layers = d.value("layers").toArray();
    QJsonObject l = layers.at(i).toObject();
    f(l);
    layers.replace(i, l);
    d.insert("layers", layers);
  };
  const auto setLayers = [](QJsonObject& d, QJsonArray layers) { d.insert("layers", layers); };
  const QJsonObject web{{"kind", "web"}};
  const Case cases[] = {
      {"empty patch", "", [](QJsonObject&) {}},
      {"append with -", R"({"op":"add","path":"/layers/-","value":{"kind":"web"}})",
       [&](QJsonObject& d) {
         QJsonArray l = d.value("layers").toArray();
         l.append(web);
         setLayers(d, l);
       }},
      {"add at the length appends", R"({"op":"add","path":"/layers/3","value":{"kind":"web"}})",
       [&](QJsonObject& d) {
         QJsonArray l = d.value("layers").toArray();
         l.append(web);
         setLayers(d, l);
       }},
      {"add inserts before", R"({"op":"add","path":"/layers/0","value":{"kind":"web"}})",
       [&](QJsonObject& d) {
         QJsonArray l = d.value("layers").toArray();
         l.insert(0, web);
         setLayers(d, l);
       }},
      {"replace creates a missing member",
       R"({"op":"replace","path":"/layers/0/fontName","value":"Inter"})",
       [&](QJsonObject& d) {
         layerAt(d, 0, [](QJsonObject& l) { l.insert("fontName", "Inter"); });
       }},
      {"add overwrites a member", R"({"op":"add","path":"/layers/0/x","value":0.5})",
       [&](QJsonObject& d) { layerAt(d, 0, [](QJsonObject& l) { l.insert("x", 0.5); }); }},
      {"null is a value", R"({"op":"add","path":"/layers/0/x","value":null})",
       [&](QJsonObject& d) { layerAt(d, 0, [](QJsonObject& l) { l.insert("x", QJsonValue()); }); }},
      {"later operations see earlier ones",
       R"({"op":"remove","path":"/layers/0"},{"op":"remove","path":"/layers/0"})",
       [&](QJsonObject& d) { setLayers(d, {d.value("layers").toArray().at(2)}); }},
      {"plus sign and leading zero are index 1",
       R"({"op":"replace","path":"/layers/+1/x","value":1},{"op":"replace","path":"/layers/01/y","value":2})",
       [&](QJsonObject& d) {
         layerAt(d, 1, [](QJsonObject& l) {
           l.insert("x", 1);
           l.insert("y", 2);
         });
       }},
      {"whole document replaced", R"({"op":"replace","path":"","value":{"layers":[]}})",
       [](QJsonObject& d) {
         d = QJsonObject{{"layers", QJsonArray()}};
       }},
      {"remove ignores a value", R"({"op":"remove","path":"/background","value":3,"extra":1})",
       [](QJsonObject& d) { d.remove("background"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MotionPatch::Result got = MotionPatch::apply(ops(c.patch), doc());
    ASSERT_TRUE(got.ok()) << qPrintable(got.error);
    QJsonObject want = doc();
    c.want(want);
    EXPECT_EQ(got.tree, want);
  }
}

TEST(MotionPatch, FailuresNameTheOperationAndLeaveTheTree) {
  struct Case {
    const char* name;
    const char* patch;
    QString error;
  };
  const Case cases[] = {
      {"no op", R"({"path":"/x","value":1})", "patch[0]: op must be add, replace or remove"},
      {"unknown op", R"({"op":"move","path":"/x"})", "patch[0]: op must be add, replace or remove"},
      {"op not a string", R"({"op":1,"path":"/x"})", "patch[0]: op must be add, replace or remove"},
      {"operation not an object", R"(7)", "patch[0]: op must be add, replace or remove"},
      {"no path", R"({"op":"remove"})", "patch[0]: path is required (e.g. /layers/0/x)"},
      {"path not a string", R"({"op":"remove","path":3})",
       "patch[0]: path is required (e.g. /layers/0/x)"},
      {"add without a value", R"({"op":"add","path":"/x"})", "patch[0]: add needs a value"},
      {"replace without a value", R"({"op":"replace","path":"/x"})",
       "patch[0]: replace needs a value"},
      {"path without a leading slash", R"({"op":"replace","path":"layers/0/x","value":1})",
       "patch[0]: path must begin with \"/\" (e.g. /layers/0/x), got \"layers/0/x\""},
      {"remove the whole spec", R"({"op":"remove","path":""})",
       "patch[0] remove : cannot remove the whole spec"},
      {"replace at -", R"({"op":"replace","path":"/layers/-","value":1})",
       "patch[0] replace /layers/-: \"-\" only appends"},
      {"remove at -", R"({"op":"remove","path":"/layers/-"})",
       "patch[0] remove /layers/-: \"-\" only appends"},
      {"- not last", R"({"op":"add","path":"/layers/-/x","value":1})",
       "patch[0] add /layers/-/x: \"-\" only appends"},
      {"add past the end", R"({"op":"add","path":"/layers/4","value":{}})",
       "patch[0] add /layers/4: index 4 past the end (3 items)"},
      {"negative index", R"({"op":"remove","path":"/layers/-1"})",
       "patch[0] remove /layers/-1: \"-1\" is not an array index"},
      {"word index", R"({"op":"remove","path":"/layers/first"})",
       "patch[0] remove /layers/first: \"first\" is not an array index"},
      {"empty index", R"({"op":"remove","path":"/layers/"})",
       "patch[0] remove /layers/: \"\" is not an array index"},
      {"huge index", R"({"op":"remove","path":"/layers/99999999999999999999"})",
       "patch[0] remove /layers/99999999999999999999: \"99999999999999999999\" is not an array "
       "index"},
      {"missing member on the way", R"({"op":"add","path":"/camera/x","value":1})",
       "patch[0] add /camera/x: no field \"camera\""},
      {"remove of a missing member", R"({"op":"remove","path":"/layers/0/fontName"})",
       "patch[0] remove /layers/0/fontName: no field \"fontName\""},
      {"into a number", R"({"op":"add","path":"/layers/0/x/y","value":1})",
       "patch[0] add /layers/0/x/y: \"y\" addresses into a value that is not an object or array"},
      {"not an object at the end", R"({"op":"replace","path":"","value":"spec"})",
       "the patched spec is no longer an object"},
      {"third operation fails after two succeed",
       R"({"op":"remove","path":"/layers/0"},{"op":"add","path":"/layers/-","value":{}},
          {"op":"replace","path":"/layers/7/x","value":1})",
       "patch[2] replace /layers/7/x: index 7 out of range (3 items)"},
      {"index counted after earlier removals",
       R"({"op":"remove","path":"/layers/2"},{"op":"remove","path":"/layers/2"})",
       "patch[1] remove /layers/2: index 2 out of range (2 items)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject original = doc();
    const QJsonObject copy = original;
    const MotionPatch::Result got = MotionPatch::apply(ops(c.patch), original);
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.error, c.error);
    EXPECT_TRUE(got.tree.isEmpty());
    EXPECT_EQ(original, copy);
    EXPECT_EQ(kinds(original), QStringList({"text", "rect", "circle"}));
  }
}

TEST(MotionPatch, TreeOfASpecRoundTrips) {
  const MotionSpec spec = MotionSpec::fromJson(JsonReader(doc()));
  const QJsonObject tree = MotionPatch::tree(spec);
  EXPECT_FALSE(tree.contains("camera"));  // unset optionals left out
  const MotionPatch::Result got = MotionPatch::apply(
      ops(R"({"op":"replace","path":"/layers/1/colorHex","value":"#FF0000"})"), tree);
  ASSERT_TRUE(got.ok()) << qPrintable(got.error);
  MotionSpec want = spec;
  want.layers[1].colorHex = "#FF0000";
  EXPECT_EQ(MotionSpec::fromJson(JsonReader(got.tree)), want);
}
