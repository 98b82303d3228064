// Controls writing into layers and the document, and finding layers in the
// tree by index path.

#include "Engine/Motion/MotionAddressing.h"
#include "Engine/Motion/MotionControlTargets.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSet>

namespace {

using MotionControlTargets::setValue;

MotionLayer named(const QString& name, QList<MotionLayer> children = {}) {
  MotionLayer l;
  l.name = name;
  if (!children.isEmpty()) {
    l.kind = MotionLayer::Kind::group;
    l.children = children;
  }
  return l;
}

// [G(A(A1), B), C]
MotionSpec tree() {
  MotionSpec spec;
  spec.layers = {named("G", {named("A", {named("A1")}), named("B")}), named("C")};
  return spec;
}

QStringList names(const QList<MotionLayer>& layers) {
  QStringList out;
  for (const MotionLayer& l : layers) out.append(l.name.value_or("?"));
  return out;
}

MotionControl control(QList<MotionControl::Target> targets, std::optional<double> number,
                      std::optional<QString> string = std::nullopt) {
  MotionControl c;
  c.label = QStringLiteral("Knob");
  c.targets = targets;
  c.numberValue = number;
  c.stringValue = string;
  return c;
}

MotionControl::Target target(std::optional<QList<int>> path, std::optional<int> layerIndex,
                             const QString& field) {
  MotionControl::Target t;
  t.path = path;
  t.layerIndex = layerIndex;
  t.field = field;
  return t;
}

}  // namespace

TEST(MotionControlTargets, FieldListsAreTheFixedVocabulary) {
  const QStringList& numbers = MotionLayer::controlNumberFields();
  const QStringList& strings = MotionLayer::controlStringFields();
  EXPECT_EQ(numbers.size(), 48);
  EXPECT_EQ(strings.size(), 16);
  EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 48);
  EXPECT_EQ(QSet<QString>(strings.begin(), strings.end()).size(), 16);
  EXPECT_EQ(numbers.first(), "x");
  EXPECT_EQ(numbers.last(), "unitStartSec");
  EXPECT_EQ(strings.first(), "colorHex");
  EXPECT_EQ(strings.last(), "unit");
  EXPECT_EQ(MotionSpec::controlSpecFields(), QStringList({"durationSeconds", "background"}));

  // Every listed name writes the JSON field of that name ("trim" has none).
  for (const QString& field : numbers) {
    SCOPED_TRACE(qPrintable(field));
    // A value no default holds and no clamp changes.
    const bool count = field == "repeatCount" || field == "motionBlurSamples";
    const double value = count ? 3 : 0.3125;
    MotionLayer layer;
    setValue(layer, field, value, std::nullopt);
    const QJsonObject before = MotionLayer().toJson();
    const QJsonObject after = layer.toJson();
    if (field == "trim") {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(after.value(field).toDouble(-99), value);
    QJsonObject rest = after;
    rest.remove(field);
    QJsonObject restBefore = before;
    restBefore.remove(field);
    EXPECT_EQ(rest, restBefore) << "another field changed";
  }
  for (const QString& field : strings) {
    SCOPED_TRACE(qPrintable(field));
    MotionLayer layer;
    setValue(layer, field, std::nullopt, QStringLiteral("#ABCDEF"));
    EXPECT_EQ(layer.toJson().value(field).toString(), "#ABCDEF");
  }
}

TEST(MotionControlTargets, SetValueKeepsFieldsInRange) {
  struct Case {
    const char* name;
    const char* field;
    std::optional<double> number;
    std::optional<QString> string;
    std::function<bool(const MotionLayer&)> check;
  };
  // Starts with an optional font name and a text to clear or keep.
  MotionLayer fonted;
  fonted.fontName = QStringLiteral("Inter");
  fonted.text = QStringLiteral("Hello");
  const Case cases[] = {
      {"opacity clamped to 1", "opacity", 1.7, {}, [](auto& l) { return l.opacity == 1; }},
      {"shadow opacity clamped to 0",
       "shadowOpacity",
       -2,
       {},
       [](auto& l) { return l.shadowOpacity == 0; }},
      {"corner radius at most half",
       "cornerRadiusRel",
       0.9,
       {},
       [](auto& l) { return l.cornerRadiusRel == 0.5; }},
      {"perspective at least 0.2",
       "perspective",
       0,
       {},
       [](auto& l) { return l.perspective == 0.2; }},
      {"repeat count truncates up to 1",
       "repeatCount",
       0.7,
       {},
       [](auto& l) { return l.repeatCount == 1; }},
      {"repeat count truncates",
       "repeatCount",
       3.9,
       {},
       [](auto& l) { return l.repeatCount == 3; }},
      {"repeat count beyond int is ignored",
       "repeatCount",
       1e12,
       {},
       [](auto& l) { return l.repeatCount == 1; }},
      {"blur samples truncate toward zero",
       "motionBlurSamples",
       -2.5,
       {},
       [](auto& l) { return l.motionBlurSamples == -2; }},
      {"unit duration floor makes it present",
       "unitDurSec",
       0,
       {},
       [](auto& l) { return l.unitDurSec == 0.02; }},
      {"a non-number width becomes 0",
       "widthRel",
       std::nan(""),
       {},
       [](auto& l) { return l.widthRel == 0.0; }},
      {"no number: nothing", "opacity", std::nullopt, {}, [&](auto& l) { return l == fonted; }},
      {"a number field ignores the string", "x", std::nullopt, "0.1",
       [&](auto& l) { return l == fonted; }},
      {"NONE clears the font name", "fontName", {}, "NONE", [](auto& l) { return !l.fontName; }},
      {"absent string clears an optional colour",
       "fontName",
       {},
       std::nullopt,
       [](auto& l) { return !l.fontName; }},
      {"absent string leaves the main colour",
       "colorHex",
       {},
       std::nullopt,
       [](auto& l) { return l.colorHex == "#F1ECE5"; }},
      {"empty string empties the text",
       "text",
       {},
       "",
       [](auto& l) { return l.text == QString(""); }},
      {"absent string never clears the text",
       "text",
       {},
       std::nullopt,
       [](auto& l) { return l.text == QString("Hello"); }},
      {"trim changes nothing", "trim", 0.5, {}, [&](auto& l) { return l == fonted; }},
      {"repeat offsets are not targets",
       "repeatOffsetX",
       0.1,
       {},
       [&](auto& l) { return l == fonted; }},
      {"unknown name", "name", 1, "x", [&](auto& l) { return l == fonted; }},
      {"spec field on a layer", "durationSeconds", 9, {}, [&](auto& l) { return l == fonted; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer layer = fonted;
    setValue(layer, QString::fromLatin1(c.field), c.number, c.string);
    EXPECT_TRUE(c.check(layer));
  }
}

TEST(MotionControlTargets, ApplyWritesEveryTargetAndSkipsMissingOnes) {
  MotionSpec three;
  three.layers = {MotionLayer(), MotionLayer(), MotionLayer()};
  three.layers[0].kind = MotionLayer::Kind::group;
  three.layers[0].children = QList<MotionLayer>{MotionLayer(), MotionLayer()};

  struct Case {
    const char* name;
    MotionControl control;
    std::function<void(MotionSpec&)> want;  // the edit expected on `three`
  };
  const Case cases[] = {
      {"empty path falls back to the layer index", control({target(QList<int>{}, 2, "x")}, 0.9),
       [](MotionSpec& s) { s.layers[2].x = 0.9; }},
      {"path wins over the layer index", control({target(QList<int>{0, 1}, 2, "x")}, 0.9),
       [](MotionSpec& s) { (*s.layers[0].children)[1].x = 0.9; }},
      {"empty path and no index: a spec field",
       control({target(QList<int>{}, {}, "durationSeconds")}, 7),
       [](MotionSpec& s) { s.durationSeconds = 7; }},
      {"duration at least 0.2", control({target({}, {}, "durationSeconds")}, 0.05),
       [](MotionSpec& s) { s.durationSeconds = 0.2; }},
      {"duration without a number", control({target({}, {}, "durationSeconds")}, std::nullopt),
       [](MotionSpec&) {}},
      {"background takes the string", control({target({}, {}, "background")}, {}, "#101010"),
       [](MotionSpec& s) { s.background = "#101010"; }},
      {"other spec names ignored", control({target({}, {}, "persistent")}, 1), [](MotionSpec&) {}},
      {"one past the end", control({target(QList<int>{3}, {}, "x")}, 0.9), [](MotionSpec&) {}},
      {"negative index", control({target({}, -1, "x")}, 0.9), [](MotionSpec&) {}},
      {"child past the end", control({target(QList<int>{0, 5}, {}, "x")}, 0.9), [](MotionSpec&) {}},
      {"into a layer without children", control({target(QList<int>{1, 0}, {}, "x")}, 0.9),
       [](MotionSpec&) {}},
      {"one knob, several layers",
       control({target({}, 1, "colorHex"), target(QList<int>{0, 0}, {}, "colorHex")}, {},
               "#FF0000"),
       [](MotionSpec& s) {
         s.layers[1].colorHex = "#FF0000";
         (*s.layers[0].children)[0].colorHex = "#FF0000";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionSpec got = three;
    MotionControlTargets::apply(got, c.control);
    MotionSpec want = three;
    c.want(want);
    EXPECT_EQ(got, want);
  }
}

TEST(MotionAddressing, WalksTheTreeDepthFirst) {
  const MotionSpec spec = tree();
  EXPECT_EQ(names(MotionAddressing::allLayers(spec.layers[0])), QStringList({"G", "A", "A1", "B"}));
  EXPECT_EQ(names(MotionAddressing::allLayers(spec.layers[1])), QStringList({"C"}));

  QList<QList<int>> paths;
  QStringList order;
  for (const auto& [path, layer] : MotionAddressing::addressedLayers(spec)) {
    paths.append(path);
    order.append(*layer.name);
  }
  EXPECT_EQ(paths, (QList<QList<int>>{{0}, {0, 0}, {0, 0, 0}, {0, 1}, {1}}));
  EXPECT_EQ(order, QStringList({"G", "A", "A1", "B", "C"}));
}

TEST(MotionAddressing, PathsInsideAndOutsideTheTree) {
  const MotionSpec spec = tree();
  struct Case {
    const char* name;
    QList<int> path;
    std::optional<QString> want;
  };
  const Case cases[] = {
      {"top level", {1}, "C"},
      {"nested twice", {0, 0, 0}, "A1"},
      {"empty path is nothing", {}, std::nullopt},
      {"negative", {-1}, std::nullopt},
      {"one past the end", {2}, std::nullopt},
      {"child past the end", {0, 2}, std::nullopt},
      {"into a leaf", {1, 0}, std::nullopt},
      {"below a leaf", {0, 1, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MotionLayer> found = MotionAddressing::layer(spec, c.path);
    EXPECT_EQ(found ? found->name : std::nullopt, c.want);

    MotionSpec edited = spec;
    const bool ran =
        MotionAddressing::mutateLayer(edited, c.path, [](MotionLayer& l) { l.x = 0.9; });
    EXPECT_EQ(ran, c.want.has_value());
    if (c.want) {
      EXPECT_EQ(MotionAddressing::layer(edited, c.path)->x, 0.9);
    } else {
      EXPECT_EQ(edited, spec);
    }
  }
  // Relative to a layer, the empty path is the layer itself.
  EXPECT_EQ(MotionAddressing::layer(spec.layers[1], {})->name, "C");
  EXPECT_FALSE(MotionAddressing::layer(spec.layers[1], {0}));
  EXPECT_EQ(MotionAddressing::layer(spec.layers[0], {0, 0})->name, "A1");
}
