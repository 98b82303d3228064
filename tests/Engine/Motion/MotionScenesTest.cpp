// Finding, looking up and splitting the scenes of a motion document.

#include "Engine/Motion/MotionScenes.h"

#include <gtest/gtest.h>

namespace {

MotionLayer layer(MotionLayer::Kind kind) {
  MotionLayer l;
  l.kind = kind;
  return l;
}

MotionLayer group(double offset, std::optional<double> duration,
                  std::optional<QString> name = std::nullopt, QList<MotionLayer> children = {}) {
  MotionLayer g = layer(MotionLayer::Kind::group);
  g.childTimeOffsetSec = offset;
  g.childDurationSec = duration;
  g.name = name;
  if (!children.isEmpty()) g.children = children;
  return g;
}

MotionSpec document(double duration, QList<MotionLayer> layers) {
  MotionSpec spec;
  spec.durationSeconds = duration;
  spec.layers = layers;
  return spec;
}

MotionControl::Target pathTarget(QList<int> path, const QString& field) {
  MotionControl::Target t;
  t.path = path;
  t.field = field;
  return t;
}

}  // namespace

TEST(MotionScenes, FindsTopLevelGroupsWithAChildWindow) {
  struct Case {
    const char* name;
    MotionSpec spec;
    QList<MotionScene> want;
  };
  const Case cases[] = {
      {"no window or an empty one is not a scene",
       document(5, {group(0, std::nullopt), group(0, 0), layer(MotionLayer::Kind::text)}),
       {}},
      {"unnamed scene counted among every layer",
       document(5, {layer(MotionLayer::Kind::image), layer(MotionLayer::Kind::text), group(1, 2)}),
       {{2, QStringLiteral("scene 3"), 1, 2}}},
      {"negative offset starts at 0; window cut to what remains",
       document(4, {group(-1, 9, QStringLiteral("a")), group(3, 5, QStringLiteral("b"))}),
       {{0, QStringLiteral("a"), 0, 4}, {1, QStringLiteral("b"), 3, 1}}},
      {"start beyond the end lasts 0",
       document(2, {group(3, 1, QStringLiteral("late"))}),
       {{0, QStringLiteral("late"), 3, 0}}},
      {"sorted by start, ties in layer order",
       document(6, {group(2, 1, QStringLiteral("x")), group(0, 2, QStringLiteral("y")),
                    group(2, 3, QStringLiteral("z"))}),
       {{1, QStringLiteral("y"), 0, 2},
        {0, QStringLiteral("x"), 2, 1},
        {2, QStringLiteral("z"), 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MotionScenes::scenes(c.spec), c.want);
  }
  // A group inside a layer is never a scene.
  MotionLayer outer = layer(MotionLayer::Kind::group);
  outer.children = QList<MotionLayer>{group(0, 1)};
  EXPECT_TRUE(MotionScenes::scenes(document(3, {outer})).isEmpty());
}

TEST(MotionScenes, SceneAtATime) {
  // Scenes: a 0-2, b 2-4, c 2-3 (c after b in layer order), z 5-5 (zero length).
  const MotionSpec spec =
      document(5, {group(0, 2, QStringLiteral("a")), group(2, 2, QStringLiteral("b")),
                   group(2, 1, QStringLiteral("c")), group(5, 1, QStringLiteral("z"))});
  struct Case {
    const char* name;
    double t;
    std::optional<QString> want;
  };
  const Case cases[] = {
      {"inside one", 1, QStringLiteral("a")},
      {"inside two: the later in order", 2.5, QStringLiteral("c")},
      {"at an end where another begins", 2, QStringLiteral("c")},
      {"at an end where none begins", 4, std::nullopt},
      {"at a zero-length scene's start", 5, QStringLiteral("z")},
      {"before every scene", -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = MotionScenes::scene(spec, c.t);
    EXPECT_EQ(found ? std::optional<QString>(found->name) : std::nullopt, c.want);
  }
}

TEST(MotionScenes, SplitKeepsTheDocumentsLookAndReaimsControls) {
  MotionLayer title = layer(MotionLayer::Kind::text);
  title.text = QStringLiteral("hello");
  MotionSpec spec =
      document(6, {layer(MotionLayer::Kind::rect), group(1, 3, QStringLiteral("one"), {title}),
                   group(4, 2, QStringLiteral("two"))});
  spec.background = QStringLiteral("#101010");
  spec.persistent = true;
  spec.camera = MotionCamera{};
  MotionControl colour;
  colour.label = QStringLiteral("Colour");
  colour.targets = {pathTarget({1, 0}, QStringLiteral("colorHex")),
                    pathTarget({3}, QStringLiteral("colorHex"))};
  MotionControl backgroundOnly;
  backgroundOnly.label = QStringLiteral("Background");
  MotionControl::Target bg;
  bg.field = QStringLiteral("background");
  backgroundOnly.targets = {bg};
  MotionControl groupItself;
  groupItself.label = QStringLiteral("Group");
  MotionControl::Target top;
  top.layerIndex = 1;
  top.field = QStringLiteral("opacity");
  groupItself.targets = {top, pathTarget({1}, QStringLiteral("opacity"))};
  spec.controls = {colour, backgroundOnly, groupItself};

  const QList<MotionScenes::SceneSpec> parts = MotionScenes::splitIntoScenes(spec);
  ASSERT_EQ(parts.size(), 2);
  const MotionSpec& first = parts[0].spec;
  EXPECT_EQ(parts[0].scene.name, QStringLiteral("one"));
  EXPECT_DOUBLE_EQ(first.durationSeconds, 3);
  EXPECT_EQ(first.background, QStringLiteral("#101010"));
  EXPECT_TRUE(first.persistent);
  EXPECT_FALSE(first.camera);
  ASSERT_EQ(first.layers.size(), 1);
  EXPECT_EQ(first.layers[0].text, QStringLiteral("hello"));
  ASSERT_EQ(first.controls.size(), 1);
  ASSERT_EQ(first.controls[0].targets.size(), 1);
  EXPECT_EQ(first.controls[0].targets[0].path, QList<int>{0});
  EXPECT_FALSE(first.controls[0].targets[0].layerIndex);
  EXPECT_EQ(first.controls[0].targets[0].field, QStringLiteral("colorHex"));

  EXPECT_TRUE(parts[1].spec.layers.isEmpty());  // a scene group without children
  EXPECT_TRUE(parts[1].spec.controls.isEmpty());

  const QList<MotionLayer> rest = MotionScenes::nonSceneLayers(spec);
  ASSERT_EQ(rest.size(), 1);
  EXPECT_EQ(rest[0].kind, MotionLayer::Kind::rect);

  const MotionSpec plain = document(3, {layer(MotionLayer::Kind::text), group(0, std::nullopt)});
  EXPECT_TRUE(MotionScenes::splitIntoScenes(plain).isEmpty());
  EXPECT_EQ(MotionScenes::nonSceneLayers(plain), plain.layers);
}
