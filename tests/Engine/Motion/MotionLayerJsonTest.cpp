#include "Engine/Motion/MotionLayer.h"
#include "MotionTestSupport.h"
#include "Platform/JsonTextWriter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

using namespace MotionTest;

namespace {

MotionLayer readLayer(const char* json) { return MotionLayer::fromJson(reader(json)); }

// The keys a written layer carries for every non-optional field.
const QSet<QString> kAlwaysWritten = [] {
  QSet<QString> keys;
  for (const char* k : {"kind",
                        "sourceStartSec",
                        "sourceSpeed",
                        "colorHex",
                        "blend",
                        "strokeWidthRel",
                        "closed",
                        "smooth",
                        "roundCap",
                        "repeatCount",
                        "repeatOffsetX",
                        "repeatOffsetY",
                        "repeatRotationDeg",
                        "repeatScale",
                        "repeatOpacity",
                        "repeatDelaySec",
                        "repeatScatter",
                        "motionBlurSamples",
                        "childTimeOffsetSec",
                        "maskInvert",
                        "isMaskSource",
                        "x",
                        "y",
                        "sizeRel",
                        "scale",
                        "scaleX",
                        "scaleY",
                        "rotationDeg",
                        "rotationYDeg",
                        "rotationXDeg",
                        "perspective",
                        "opacity",
                        "maxWidthRel",
                        "anchor",
                        "unitStartSec",
                        "deliveryStartSec",
                        "letterStaggerSec",
                        "letterDurSec",
                        "letterRise",
                        "letterStartSec",
                        "countStartSec",
                        "countEndSec",
                        "countPrefix",
                        "countSuffix",
                        "countGrouping",
                        "countEasing",
                        "fontWeight",
                        "italic",
                        "tracking",
                        "shadowOpacity",
                        "shadowRadius",
                        "shadowX",
                        "shadowY",
                        "strokeWidth",
                        "backgroundOpacity",
                        "backgroundPaddingRel",
                        "backgroundCornerRadiusRel",
                        "alignment",
                        "lineSpacingRel",
                        "gradientAngleDeg",
                        "glowRadius",
                        "glowOpacity",
                        "blur",
                        "uppercase",
                        "karaoke",
                        "animations"})
    keys.insert(QString::fromLatin1(k));
  return keys;
}();

}  // namespace

TEST(MotionLayerJson, KindOnlyReadsAsTheCodeBuiltDefaults) {
  const MotionLayer read = readLayer(R"({"kind":"text"})");
  MotionLayer built;  // what code-built layers (the legacy text migration) start from
  built.kind = MotionLayer::Kind::text;
  EXPECT_TRUE(read == built);

  EXPECT_EQ(read.colorHex, "#F1ECE5");
  EXPECT_EQ(read.blend, "normal");
  EXPECT_EQ(read.x, 0.5);
  EXPECT_EQ(read.y, 0.5);
  EXPECT_EQ(read.sizeRel, 0.4);
  EXPECT_EQ(read.opacity, 1);
  EXPECT_EQ(read.anchor, "center");
  EXPECT_EQ(read.alignment, "center");
  EXPECT_EQ(read.fontWeight, "semibold");
  EXPECT_EQ(read.maxWidthRel, 0.9);
  EXPECT_TRUE(read.smooth && read.roundCap && read.countGrouping);
  EXPECT_EQ(read.countEasing, MotionAnimation::Easing::easeInOut);
  EXPECT_EQ(read.repeatCount, 1);
  EXPECT_EQ(read.perspective, 1.6);
  EXPECT_EQ(read.letterDurSec, 0.25);
  EXPECT_EQ(read.letterRise, 0.35);
  EXPECT_EQ(read.countEndSec, 1);
  EXPECT_EQ(read.shadowOpacity, 0.6);
  EXPECT_EQ(read.shadowRadius, 12);
  EXPECT_EQ(read.shadowY, 6);
  EXPECT_EQ(read.strokeWidth, 3);
  EXPECT_EQ(read.strokeWidthRel, 0.006);
  EXPECT_EQ(read.backgroundPaddingRel, 0.35);
  EXPECT_EQ(read.backgroundCornerRadiusRel, 0.22);
  EXPECT_EQ(read.glowRadius, 24);
  EXPECT_EQ(read.glowOpacity, 0.6);
  EXPECT_TRUE(read.animations.isEmpty());

  // Written back: every non-optional key, no optional one.
  const QStringList written = read.toJson().keys();
  EXPECT_EQ(QSet<QString>(written.begin(), written.end()), kAlwaysWritten);
}

TEST(MotionLayerJson, SizeRelDefaultDependsOnKind) {
  EXPECT_EQ(readLayer(R"({"kind":"web","html":"<p>hi</p>"})").sizeRel, 1.0);
  EXPECT_EQ(readLayer(R"({"kind":"web","sizeRel":0.5})").sizeRel, 0.5);
  EXPECT_EQ(readLayer(R"({"kind":"image"})").sizeRel, 0.4);
}

TEST(MotionLayerJson, BadValuesFailWithTheirKeyPath) {
  struct Case {
    const char* name;
    const char* json;
    QString expected;
  };
  const Case cases[] = {
      {"no kind", R"({"x":0.3})", "layers[1].kind: missing required key"},
      {"unknown kind", R"({"kind":"shape"})", "layers[1].kind: unknown value \"shape\""},
      {"kind of another case", R"({"kind":"Text"})", "layers[1].kind: unknown value \"Text\""},
      {"string for a number", R"({"kind":"text","x":"0.3"})", "layers[1].x: expected a number"},
      {"fraction for an Int", R"({"kind":"rect","repeatCount":2.5})",
       "layers[1].repeatCount: expected an integer"},
      {"number for a flag", R"({"kind":"path","closed":1})",
       "layers[1].closed: expected a Boolean"},
      {"object for an array", R"({"kind":"text","unitTimes":{}})",
       "layers[1].unitTimes: expected an array"},
      {"bad point entry", R"({"kind":"path","points":[[0,0],[1,"a"]]})",
       "layers[1].points[1][1]: expected a number"},
      {"bad font axis", R"({"kind":"text","fontAxes":{"wght":"bold"}})",
       "layers[1].fontAxes.wght: expected a number"},
      {"unknown unit easing", R"({"kind":"text","unitEasing":"bounce"})",
       "layers[1].unitEasing: unknown value \"bounce\""},
      {"unknown count easing", R"({"kind":"text","countEasing":"EaseInOut"})",
       "layers[1].countEasing: unknown value \"EaseInOut\""},
      {"bad ramp deep in a group",
       R"({"kind":"group","children":[{"kind":"text","animations":[{"property":"x","from":0,"to":1}]}]})",
       "layers[1].children[0].animations[0].endSec: missing required key"},
      {"unknown ramp property",
       R"({"kind":"text","animations":[{"property":"size","from":0,"to":1,"endSec":1}]})",
       "layers[1].animations[0].property: unknown value \"size\""},
      {"karaoke word without end", R"({"kind":"text","words":[{"text":"hi","start":0}]})",
       "layers[1].words[0].end: missing required key"},
      {"shorthand of the wrong type", R"({"kind":"text","stroke":"white"})",
       "layers[1].stroke: expected an object"},
      {"bad shorthand member", R"({"kind":"text","shadow":{"radius":"big"}})",
       "layers[1].shadow.radius: expected a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure([&] { MotionLayer::fromJson(reader(c.json, "layers[1]")); }), c.expected);
  }
}

TEST(MotionLayerJson, NullAndMissingTakeDefaults) {
  const MotionLayer layer =
      readLayer(R"({"kind":"rect","widthRel":null,"animations":null,"children":null,"x":null})");
  EXPECT_FALSE(layer.widthRel.has_value());
  EXPECT_TRUE(layer.animations.isEmpty());
  EXPECT_FALSE(layer.children.has_value());
  EXPECT_EQ(layer.x, 0.5);
  // An empty children list is kept apart from no children.
  EXPECT_TRUE(readLayer(R"({"kind":"group","children":[]})").children.has_value());
}

TEST(MotionLayerJson, ShorthandsSpreadOntoFlatFields) {
  const MotionLayer solid = readLayer(
      R"({"kind":"text","gradientColorHex":"#0A0A0A","fillGradient":{"colors":["#111111"]}})");
  EXPECT_EQ(solid.colorHex, "#111111");
  EXPECT_FALSE(solid.gradientColorHex.has_value());

  const MotionLayer twoStops = readLayer(
      R"({"kind":"rect","fillGradient":{"colors":["#111111","#222222","#333333"],"angleDeg":90}})");
  EXPECT_EQ(twoStops.colorHex, "#111111");
  EXPECT_EQ(twoStops.gradientColorHex, "#222222");
  EXPECT_EQ(twoStops.gradientAngleDeg, 90);

  const MotionLayer noColors = readLayer(
      R"({"kind":"text","colorHex":"#ABCDEF","gradientColorHex":"#0A0A0A","fillGradient":{"colors":[]}})");
  EXPECT_EQ(noColors.colorHex, "#ABCDEF");
  EXPECT_EQ(noColors.gradientColorHex, "#0A0A0A");

  const MotionLayer stroke = readLayer(R"({"kind":"text","stroke":{"width":6}})");
  EXPECT_EQ(stroke.strokeColorHex, "#FFFFFF");
  EXPECT_EQ(stroke.strokeWidth, 6);
  const MotionLayer flatStroke =
      readLayer(R"({"kind":"text","strokeColorHex":"#A8C152","stroke":{"width":6}})");
  EXPECT_EQ(flatStroke.strokeColorHex, "#A8C152");
  EXPECT_EQ(flatStroke.strokeWidth, 6);
  // The shorthand wins over the flat key it names.
  const MotionLayer both =
      readLayer(R"({"kind":"text","strokeWidth":2,"stroke":{"colorHex":"#000000","width":8}})");
  EXPECT_EQ(both.strokeColorHex, "#000000");
  EXPECT_EQ(both.strokeWidth, 8);
  EXPECT_EQ(readLayer(R"({"kind":"text","stroke":{}})").strokeColorHex, "#FFFFFF");

  const MotionLayer shadow = readLayer(R"({"kind":"text","shadow":{"radius":20}})");
  EXPECT_EQ(shadow.shadowColorHex, "#000000");
  EXPECT_EQ(shadow.shadowRadius, 20);
  EXPECT_EQ(shadow.shadowOpacity, 0.6);
  EXPECT_EQ(shadow.shadowX, 0);
  EXPECT_EQ(shadow.shadowY, 6);
  const MotionLayer shadowAll = readLayer(
      R"({"kind":"rect","shadowColorHex":"#123456","shadowX":9,
          "shadow":{"opacity":0.2,"x":-4,"y":10}})");
  EXPECT_EQ(shadowAll.shadowColorHex, "#123456");
  EXPECT_EQ(shadowAll.shadowOpacity, 0.2);
  EXPECT_EQ(shadowAll.shadowX, -4);
  EXPECT_EQ(shadowAll.shadowY, 10);

  const MotionLayer nulls =
      readLayer(R"({"kind":"text","fillGradient":null,"stroke":null,"shadow":null})");
  EXPECT_FALSE(nulls.strokeColorHex.has_value());
  EXPECT_FALSE(nulls.shadowColorHex.has_value());

  // Shorthands are never written.
  const QJsonObject written = shadowAll.toJson();
  for (const char* key : {"fillGradient", "stroke", "shadow"})
    EXPECT_FALSE(written.contains(QLatin1String(key))) << key;
}

TEST(MotionLayerJson, ChildrenBelowThreeLevelsAreDroppedSilently) {
  const char* json = R"({"kind":"group","children":[
      {"kind":"group","children":[
        {"kind":"group","children":[
          {"kind":"group","name":"deepest","children":[{"kind":"text","text":"lost"}]}]}]}]})";
  for (const QString& path : {QString(), QStringLiteral("motions[0].spec.layers[3]")}) {
    SCOPED_TRACE(path.toStdString());
    const MotionLayer top = MotionLayer::fromJson(reader(json, path));
    const MotionLayer& child = top.children->at(0);
    const MotionLayer& grandchild = child.children->at(0);
    ASSERT_TRUE(grandchild.children.has_value());
    const MotionLayer& greatGrandchild = grandchild.children->at(0);
    EXPECT_EQ(greatGrandchild.name, "deepest");
    EXPECT_FALSE(greatGrandchild.children.has_value());
  }
  // The dropped part is not even decoded: a bad value there is no error.
  EXPECT_EQ(failure([] {
              readLayer(R"({"kind":"group","children":[{"kind":"group","children":[
                  {"kind":"group","children":[{"kind":"group","children":[{"kind":"blob"}]}]}]}]})");
            }),
            "(no failure)");
}

TEST(MotionLayerJson, FullyPopulatedLayerRoundTripsThroughEveryKey) {
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::group;
  layer.assetId = "asset-1";
  layer.text = "Hello";
  layer.sourceStartSec = 1.5;
  layer.sourceSpeed = 2;
  layer.sourceLoopSec = 3;
  layer.name = "Scene";
  layer.html = "<html></html>";
  layer.webFps = 24;
  layer.webDurationSec = 5;
  layer.colorHex = "#010203";
  layer.chromaKeyHex = "#FFFFFF";
  layer.blend = "screen";
  layer.points = QList<QList<double>>{{0.1, 0.2}, {0.3, 0.4}};
  layer.strokeWidthRel = 0.01;
  layer.closed = true;
  layer.smooth = false;
  layer.roundCap = false;
  layer.repeatCount = 4;
  layer.repeatOffsetX = 0.1;
  layer.repeatOffsetY = 0.2;
  layer.repeatRotationDeg = 15;
  layer.repeatScale = 0.9;
  layer.repeatOpacity = 0.8;
  layer.repeatDelaySec = 0.1;
  layer.repeatScatter = 0.5;
  layer.motionBlurSamples = 4;
  MotionLayer child;
  child.kind = MotionLayer::Kind::circle;
  layer.children = QList<MotionLayer>{child};
  layer.childTimeOffsetSec = 0.5;
  layer.childDurationSec = 2;
  layer.repeatValues = QList<QString>{"a", "b"};
  layer.repeatColors = QList<QString>{"#111111"};
  layer.repeatNumbers = QList<double>{1, 2};
  layer.repeatField = "opacity";
  layer.maskWith = 0;
  layer.maskInvert = true;
  layer.isMaskSource = true;
  layer.x = 0.1;
  layer.y = 0.9;
  layer.sizeRel = 0.7;
  layer.scale = 1.1;
  layer.scaleX = 1.2;
  layer.scaleY = 1.3;
  layer.rotationDeg = 10;
  layer.rotationYDeg = 20;
  layer.rotationXDeg = 30;
  layer.perspective = 2;
  layer.opacity = 0.5;
  layer.fontAxes = QMap<QString, double>{{"wght", 700}, {"wdth", 90}};
  layer.maxWidthRel = 0.8;
  layer.anchor = "left";
  layer.widthRel = 0.3;
  layer.heightRel = 0.2;
  layer.cornerRadiusRel = 0.5;
  layer.depth = 0;
  layer.unit = "word";
  layer.unitStaggerSec = 0.1;
  layer.unitDurSec = 0.4;
  layer.unitStartSec = 0.2;
  layer.unitFrom = MotionLayer::UnitPose{0.35, std::nullopt, 0.8, std::nullopt, 4, 0};
  layer.unitEasing = MotionAnimation::Easing::whip;
  layer.unitTimes = QList<double>{0, 0.5};
  layer.delivery = "punch";
  layer.deliveryStartSec = 0.3;
  layer.deliveryHoldSec = 1;
  layer.letterStaggerSec = 0.05;
  layer.letterDurSec = 0.3;
  layer.letterRise = 0.4;
  layer.letterStartSec = 0.1;
  layer.countFrom = 0;
  layer.countTo = 100;
  layer.countStartSec = 0.5;
  layer.countEndSec = 2;
  layer.countPrefix = "$";
  layer.countSuffix = "%";
  layer.countGrouping = false;
  layer.countEasing = MotionAnimation::Easing::linear;
  layer.fontName = "Inter";
  layer.fontWeight = "bold";
  layer.italic = true;
  layer.tracking = 0.02;
  layer.shadowColorHex = "#000000";
  layer.shadowOpacity = 0.5;
  layer.shadowRadius = 8;
  layer.shadowX = 2;
  layer.shadowY = 4;
  layer.strokeColorHex = "#FFFFFF";
  layer.strokeWidth = 5;
  layer.backgroundHex = "#222222";
  layer.backgroundOpacity = 0.9;
  layer.backgroundPaddingRel = 0.5;
  layer.backgroundCornerRadiusRel = 0.3;
  layer.alignment = "right";
  layer.lineSpacingRel = 1.2;
  layer.gradientColorHex = "#333333";
  layer.gradientAngleDeg = 45;
  layer.glowColorHex = "#444444";
  layer.glowRadius = 30;
  layer.glowOpacity = 0.7;
  layer.blur = 2;
  layer.uppercase = true;
  layer.karaoke = true;
  layer.karaokeColorHex = "#555555";
  layer.words = QList<MotionLayer::KaraokeWord>{{"Hello", 0, 0.4}};
  MotionAnimation ramp;
  ramp.property = MotionAnimation::Property::rotationX;
  ramp.endSec = 1;
  layer.animations = {ramp};

  const QJsonObject written = layer.toJson();
  // Exactly the stored fields' names: a misspelt key in the reader or the
  // writer would break this or the round trip.
  const QStringList expectedKeys =
      QStringLiteral(
          "kind assetId text sourceStartSec sourceSpeed sourceLoopSec name html webFps "
          "webDurationSec "
          "colorHex chromaKeyHex blend points strokeWidthRel closed smooth roundCap repeatCount "
          "repeatOffsetX repeatOffsetY repeatRotationDeg repeatScale repeatOpacity repeatDelaySec "
          "repeatScatter motionBlurSamples children childTimeOffsetSec childDurationSec "
          "repeatValues "
          "repeatColors repeatNumbers repeatField maskWith maskInvert isMaskSource x y sizeRel "
          "scale "
          "scaleX scaleY rotationDeg rotationYDeg rotationXDeg perspective opacity fontAxes "
          "maxWidthRel "
          "anchor widthRel heightRel cornerRadiusRel depth unit unitStaggerSec unitDurSec "
          "unitStartSec "
          "unitFrom unitEasing unitTimes delivery deliveryStartSec deliveryHoldSec "
          "letterStaggerSec "
          "letterDurSec letterRise letterStartSec countFrom countTo countStartSec countEndSec "
          "countPrefix countSuffix countGrouping countEasing fontName fontWeight italic tracking "
          "shadowColorHex shadowOpacity shadowRadius shadowX shadowY strokeColorHex strokeWidth "
          "backgroundHex backgroundOpacity backgroundPaddingRel backgroundCornerRadiusRel "
          "alignment "
          "lineSpacingRel gradientColorHex gradientAngleDeg glowColorHex glowRadius glowOpacity "
          "blur "
          "uppercase karaoke karaokeColorHex words animations")
          .split(QLatin1Char(' '));
  const QStringList writtenKeys = written.keys();
  EXPECT_EQ(QSet<QString>(writtenKeys.begin(), writtenKeys.end()),
            QSet<QString>(expectedKeys.begin(), expectedKeys.end()));
  EXPECT_EQ(written.value("unitFrom").toObject().keys(),
            (QStringList{"blur", "opacity", "scale", "y"}));

  const MotionLayer back = MotionLayer::fromJson(JsonReader(written));
  EXPECT_TRUE(back == layer);
  // Equality looks at every field, optional presence included.
  MotionLayer changed = back;
  changed.depth.reset();
  EXPECT_FALSE(changed == layer);

  // Written straight into text: the text of the object, for this layer, a
  // layer of defaults and one nesting children two deep.
  MotionLayer nested;
  nested.kind = MotionLayer::Kind::group;
  nested.children = QList<MotionLayer>{layer, nested};
  for (const MotionLayer& l : {layer, MotionLayer(), nested}) {
    JsonTextWriter straight;
    l.writeJson(straight);
    JsonTextWriter fromObject;
    fromObject.value(l.toJson());
    EXPECT_EQ(straight.take(), fromObject.take());
  }
}
