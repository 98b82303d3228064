// The intake of agent-written motion documents: tokens, controls, lint.

#include "Agent/Executor/Tools/Motion/MotionSpecIntake.h"

#include "Agent/Executor/Tools/MotionToolFixture.h"

namespace {

using namespace motiontest;
using MotionSpecIntake::decodeMotionSpec;
using MotionSpecIntake::validateControls;

TEST(MotionSpecIntake, AccentTokensFollowTheBrandKitElseTheHouseAccent) {
  struct Case {
    const char* name;
    std::optional<BrandKit> brand;
    QString accent;
  };
  BrandKit noAccent;
  noAccent.primaryHex = "#000000";
  BrandKit withAccent;
  withAccent.accentHex = "#112233";
  const Case cases[] = {
      {"no brand kit", std::nullopt, "#A8C152"},
      {"a kit without an accent", noAccent, "#A8C152"},
      {"a kit with an accent", withAccent, "#112233"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    state.brand = c.brand;
    const MotionSpecIntake::SpecDecode d = decodeMotionSpec(state, goodSpec(4, "@accent"), {});
    ASSERT_TRUE(d.decoded()) << d.refusal.toStdString();
    EXPECT_EQ(d.spec->layers.at(0).colorHex, c.accent);
  }
}

TEST(MotionSpecIntake, LintsAtThirtyFramesWhateverTheProjectRateAndKeepsWarnings) {
  // An entrance of 0.1 s is under 4 frames at 30 fps but not at 60.
  const QJsonObject quick = specOf({textLayer("Quick", "#FFFFFF", 4, 0.1)});
  for (double rate : {24.0, 60.0}) {
    SCOPED_TRACE(rate);
    ProjectState state;
    state.frameRate = rate;
    const MotionSpecIntake::SpecDecode d = decodeMotionSpec(state, quick, {});
    ASSERT_TRUE(d.decoded()) << d.refusal.toStdString();
    ASSERT_FALSE(d.warnings.isEmpty());
    for (const MotionIssue& i : d.warnings) EXPECT_EQ(i.severity, "warn");
    EXPECT_TRUE(std::any_of(d.warnings.begin(), d.warnings.end(),
                            [](const MotionIssue& i) { return i.rule == "too-fast"; }));
  }
  ProjectState plain;
  EXPECT_TRUE(decodeMotionSpec(plain, goodSpec(), {}).warnings.isEmpty());
}

TEST(MotionSpecIntake, LintErrorsRefuseWithOneLinePerError) {
  const MotionSpecIntake::SpecDecode d = decodeMotionSpec(ProjectState{}, staticSpec(), {});
  ASSERT_FALSE(d.decoded());
  const QStringList lines = d.refusal.split('\n');
  ASSERT_GE(lines.size(), 3) << d.refusal.toStdString();
  EXPECT_EQ(lines.at(0), "spec refused by motion lint — fix and resend (nothing was written):");
  EXPECT_TRUE(lines.at(1).startsWith("- static-layer (layer 0): Nothing about this layer"))
      << lines.at(1).toStdString();
  // A finding about the whole piece names no layer.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
    return l.startsWith("- hard-stop: Nothing");
  })) << d.refusal.toStdString();
  for (const QString& l : lines.mid(1)) EXPECT_TRUE(l.startsWith("- ")) << l.toStdString();
}

TEST(MotionSpecIntake, DecodingFailuresNameTheKey) {
  QJsonObject wrong = goodSpec();
  wrong.insert("durationSeconds", "long");
  const MotionSpecIntake::SpecDecode d = decodeMotionSpec(ProjectState{}, wrong, {});
  ASSERT_FALSE(d.decoded());
  EXPECT_TRUE(d.refusal.startsWith("spec invalid: durationSeconds")) << d.refusal.toStdString();
}

// ---- controls ----------------------------------------------------------------

MotionControl::Target target(const QString& field, std::optional<int> layerIndex = std::nullopt,
                             std::optional<QList<int>> path = std::nullopt) {
  MotionControl::Target t;
  t.field = field;
  t.layerIndex = layerIndex;
  t.path = path;
  return t;
}

MotionControl control(const QString& type, QList<MotionControl::Target> targets,
                      std::optional<double> number = 1,
                      std::optional<QString> string = QString("#FFFFFF")) {
  MotionControl c;
  c.id = "k";
  c.label = "Knob";
  c.type = type;
  c.numberValue = number;
  c.stringValue = string;
  c.targets = std::move(targets);
  return c;
}

MotionSpec threeLayers(QList<MotionControl> controls) {
  MotionSpec spec;
  MotionLayer group;
  group.kind = MotionLayer::Kind::group;
  group.children = {MotionLayer{}, MotionLayer{}};
  spec.layers = {MotionLayer{}, group, MotionLayer{}};
  spec.controls = std::move(controls);
  return spec;
}

TEST(MotionSpecIntake, ControlsAreCheckedEveryOneAndEveryTarget) {
  const QString k = "control \"k\": ";
  struct Case {
    const char* name;
    QList<MotionControl> controls;
    QStringList lines;  // empty: sound
  };
  const Case cases[] = {
      {"no controls", {}, {}},
      {"a number knob on x", {control("number", {target("x", 0)})}, {}},
      {"a colour knob on a nested layer",
       {control("color", {target("colorHex", {}, {{1, 1}})})},
       {}},
      {"any knob on the background",
       {control("number", {target("background")}), control("select", {target("background")})},
       {}},
      {"capitalised type",
       {control("Number", {}, std::nullopt)},
       {k + "unknown type \"Number\" (number | color | select)"}},
      {"number without its value",
       {control("number", {target("x", 0)}, std::nullopt)},
       {k + "number controls need numberValue (the value you authored)"}},
      {"colour with a number only",
       {control("color", {target("colorHex", 0)}, 3, std::nullopt)},
       {k + "color controls need stringValue"}},
      {"select without its value",
       {control("select", {target("fontWeight", 0)}, 1, std::nullopt)},
       {k + "select controls need stringValue"}},
      {"no targets, no value",
       {control("number", {}, std::nullopt)},
       {k + "number controls need numberValue (the value you authored)",
        k + "no targets — it would do nothing"}},
      {"path past the layers",
       {control("number", {target("x", std::nullopt, {{5}})})},
       {k + "target [5] doesn't point at a layer (3 top-level layers)"}},
      {"negative index",
       {control("number", {target("x", -1)})},
       {k + "target [-1] doesn't point at a layer (3 top-level layers)"}},
      {"a path into a layer without children",
       {control("number", {target("x", {}, {{0, 2}})})},
       {k + "target [0, 2] doesn't point at a layer (3 top-level layers)"}},
      {"the path wins over the index",
       {control("number", {target("x", 0, {{5}})})},
       {k + "target [5] doesn't point at a layer (3 top-level layers)"}},
      {"an empty path gives way to the index", {control("number", {target("x", 0, {{}})})}, {}},
      {"unknown document field",
       {control("number", {target("speed")})},
       {k + "spec-level field must be one of background, durationSeconds"}},
      {"number knob on a colour",
       {control("number", {target("colorHex", 2)})},
       {k + "\"colorHex\" is not a number-controllable layer field"}},
      {"colour knob on x",
       {control("color", {target("x", 2)})},
       {k + "\"x\" is not a color-controllable layer field"}},
      {"every problem of every control",
       {control("color", {target("x", 0), target("y", 9)}, 1, std::nullopt), control("blob", {})},
       {k + "color controls need stringValue", k + "\"x\" is not a color-controllable layer field",
        k + "target [9] doesn't point at a layer (3 top-level layers)",
        k + "unknown type \"blob\" (number | color | select)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> text = validateControls(threeLayers(c.controls));
    if (c.lines.isEmpty()) {
      EXPECT_FALSE(text) << text->toStdString();
      continue;
    }
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "spec.controls invalid — fix and resend:\n- " + c.lines.join("\n- "));
  }
}

TEST(MotionSpecIntake, BadControlsAreReportedBeforeTheLint) {
  // Static (a lint error) and with a control aimed nowhere.
  QJsonObject spec = staticSpec();
  spec.insert("controls",
              QJsonArray{QJsonObject{
                  {"id", "size"},
                  {"label", "Size"},
                  {"type", "number"},
                  {"numberValue", 1},
                  {"targets", QJsonArray{QJsonObject{{"layerIndex", 4}, {"field", "scale"}}}}}});
  const MotionSpecIntake::SpecDecode d = decodeMotionSpec(ProjectState{}, spec, {});
  EXPECT_EQ(d.refusal,
            "spec.controls invalid — fix and resend:\n- control \"size\": target [4] doesn't "
            "point at a layer (1 top-level layers)");
}

}  // namespace
