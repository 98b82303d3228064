// The style catalogue: merging the sources, the default-style rule, the
// property keys and their limits, and the font a style asks for.
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/AppPaths.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using TextStyles::Style;

Style styleWith(const QString& id, const QJsonObject& defaults = {}) {
  return {id, id, QStringLiteral("title"), {}, defaults};
}

MotionLayer applied(const QJsonObject& properties, MotionLayer layer = {}) {
  TextStyles::applyProperties(properties, layer);
  return layer;
}

TEST(TextStylesDefault, PicksByWordsAndSizeFraction) {
  const QList<Style> both{styleWith("clean-title"), styleWith("cine-clean")};
  struct Case {
    std::optional<double> px;
    double height;
    const char* content;
    const char* id;
  };
  const Case cases[] = {
      {std::nullopt, 1080, "one two three four five six seven", "cine-clean"},
      {std::nullopt, 1080, "one two three four five six", "clean-title"},
      {std::nullopt, 1920, "Title", "cine-clean"},
      {54, 1080, "Title", "clean-title"},  // exactly 0.05 is not below it
      {40, 1080, "Title", "cine-clean"},
      {0.04, 0.5, "Title", "cine-clean"},  // no usable height: the size itself
      {std::nullopt, 1080, "  a\tb\nc  ", "clean-title"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextStyles::defaultStyleID(c.px, c.height, QString::fromUtf8(c.content), both),
              QString::fromLatin1(c.id))
        << c.content << " " << c.height;
  EXPECT_EQ(TextStyles::defaultStyleID(std::nullopt, 1080, "Title", {styleWith("other")}),
            QStringLiteral("other"));
  EXPECT_EQ(TextStyles::defaultStyleID(std::nullopt, 1080, "Title", {}), std::nullopt);
}

TEST(TextStylesCatalogue, UserStylesReplaceInPlaceAndBadSourcesAreIgnored) {
  const QByteArray shipped =
      R"([{"id":"clean-title","defaults":{}},{"id":"cine-clean","name":"Cine","defaults":{}},
          {"id":"no-defaults"},{"id":7,"defaults":{}},{"id":"list","defaults":[]}])";
  const QByteArray user =
      R"([{"id":"mine","defaults":{}},{"id":"cine-clean","role":"caption","defaults":{"font":"A"}},
          {"id":"mine","description":"later","defaults":{}}])";
  const QList<Style> styles = TextStyles::merged({shipped, user});
  ASSERT_EQ(styles.size(), 3);
  EXPECT_EQ(styles[0].id, "clean-title");
  EXPECT_EQ(styles[0].name, "clean-title");  // name falls back to the id
  EXPECT_EQ(styles[0].role, "title");
  EXPECT_EQ(styles[1].id, "cine-clean");
  EXPECT_EQ(styles[1].role, "caption");
  EXPECT_EQ(styles[1].name, "cine-clean");  // the user object replaces the whole style
  EXPECT_EQ(styles[1].defaults.value("font").toString(), "A");
  EXPECT_EQ(styles[2].id, "mine");
  EXPECT_EQ(styles[2].description, "later");

  for (const QByteArray& bad : {QByteArray(R"({"id":"x","defaults":{}})"), QByteArray("[1]"),
                                QByteArray("not json"), QByteArray()})
    EXPECT_EQ(TextStyles::merged({shipped, bad}).size(), 2) << bad.constData();
}

TEST(TextStylesCatalogue, ShippedResourceHasTheNamedStylesAndReadsTheUserFile) {
  QFile user(AppPaths::dataRoot() + QStringLiteral("/text-styles.json"));
  ASSERT_TRUE(user.open(QIODevice::WriteOnly));
  user.write(R"([{"id":"cine-clean","name":"Mine","defaults":{}},{"id":"extra","defaults":{}}])");
  user.close();
  TextStyles::reload();
  const QList<Style>& all = TextStyles::all();
  ASSERT_GE(all.size(), 10);
  EXPECT_EQ(all.last().id, "extra");
  for (const char* id : {"clean-title", "cine-clean", "film-yellow", "doc-serif", "serif-italic",
                         "editorial-caps", "mono-verite", "caption-pill", "karaoke-pop"})
    EXPECT_TRUE(TextStyles::style(QString::fromLatin1(id))) << id;
  EXPECT_EQ(TextStyles::style("cine-clean")->name, "Mine");
  EXPECT_EQ(all.indexOf(*TextStyles::style("cine-clean")), 1);  // kept in its shipped place
  for (const char* role : {"title", "lowerThird", "caption", "quote", "stat"})
    EXPECT_FALSE(TextStyles::styles(QString::fromLatin1(role)).isEmpty()) << role;
  QFile::remove(user.fileName());
  TextStyles::reload();
  EXPECT_EQ(TextStyles::style("cine-clean")->name, "Cine clean");
}

TEST(TextStylesApply, ColourKeysClearOnNoneAndIgnoreOtherTypes) {
  MotionLayer start;
  start.shadowColorHex = QStringLiteral("#112233");
  EXPECT_FALSE(applied({{"shadowColor", "NONE"}}, start).shadowColorHex);
  EXPECT_EQ(applied({{"shadowColor", 12}}, start).shadowColorHex, "#112233");
  EXPECT_EQ(applied({{"strokeColor", "#ABCDEF"}}, start).strokeColorHex, "#ABCDEF");
  EXPECT_EQ(applied({{"color", "none"}}).colorHex, "none");  // text colour has no "none"
  EXPECT_EQ(applied({{"color", 3}}).colorHex, "#F1ECE5");
}

TEST(TextStylesApply, NumbersAreHeldToTheirRanges) {
  const MotionLayer low = applied({{"tracking", -5},
                                   {"opacity", -1},
                                   {"shadowRadius", -3},
                                   {"shadowX", -900},
                                   {"strokeWidth", -1},
                                   {"lineSpacing", 0},
                                   {"scaleX", 0},
                                   {"blur", -1},
                                   {"backgroundPadding", -1}});
  EXPECT_EQ(low.tracking, -0.1);
  EXPECT_EQ(low.opacity, 0);
  EXPECT_EQ(low.shadowRadius, 0);
  EXPECT_EQ(low.shadowX, -200);
  EXPECT_EQ(low.strokeWidth, 0);
  EXPECT_EQ(low.lineSpacingRel, 0.6);
  EXPECT_EQ(low.scaleX, 0.05);
  const MotionLayer high = applied({{"tracking", 5},
                                    {"glowRadius", 500},
                                    {"shadowY", 900},
                                    {"strokeWidth", 99},
                                    {"lineSpacing", 9},
                                    {"scaleY", 40},
                                    {"blur", 99},
                                    {"backgroundCornerRadius", 4},
                                    {"gradientAngle", 720},
                                    {"glowOpacity", true}});
  EXPECT_EQ(high.tracking, 1);
  EXPECT_EQ(high.glowRadius, 120);
  EXPECT_EQ(high.shadowY, 200);
  EXPECT_EQ(high.strokeWidth, 20);
  EXPECT_EQ(high.lineSpacingRel, 3);
  EXPECT_EQ(high.scaleY, 40);  // no upper limit
  EXPECT_EQ(high.blur, 60);
  EXPECT_EQ(high.backgroundCornerRadiusRel, 1);
  EXPECT_EQ(high.gradientAngleDeg, 720);  // unchanged
  EXPECT_EQ(high.glowOpacity, 1);         // a boolean counts as 1
}

TEST(TextStylesApply, FontWeightAxesAndAlignment) {
  MotionLayer start;
  start.fontName = QStringLiteral("Inter");
  start.fontAxes = QMap<QString, double>{{"wght", 500}};
  EXPECT_FALSE(applied({{"font", "System"}}, start).fontName);
  EXPECT_FALSE(applied({{"font", ""}}, start).fontName);
  EXPECT_EQ(applied({{"font", "Noto Serif"}}, start).fontName, "Noto Serif");
  EXPECT_EQ(applied({{"weight", "BOLD"}}).fontWeight, "bold");
  EXPECT_FALSE(applied({{"fontAxes", QJsonObject{{"wght", "bold"}}}}, start).fontAxes);
  EXPECT_EQ(applied({{"fontAxes", "x"}}, start).fontAxes, start.fontAxes);
  const auto axes = applied({{"fontAxes", QJsonObject{{"wdth", 80}, {"x", "y"}}}}).fontAxes;
  EXPECT_EQ(axes, (QMap<QString, double>{{"wdth", 80}}));
  MotionLayer left;
  left.alignment = QStringLiteral("left");
  EXPECT_EQ(applied({{"alignment", "Center"}}, left).alignment, "left");
  EXPECT_EQ(applied({{"alignment", "right"}}).alignment, "right");
  EXPECT_TRUE(applied({{"uppercase", true}, {"karaoke", true}, {"italic", true}}).italic);
}

TEST(TextStylesApply, StyleSizeIsAFractionOfTheFrameHeight) {
  MotionLayer layer;
  TextStyles::apply(styleWith("s", {{"fontSizePx1080", 2000}, {"y", 4}, {"delivery", "punch"}}),
                    layer, 1920);
  EXPECT_EQ(layer.sizeRel, 0.5);
  EXPECT_EQ(layer.y, 1);
  EXPECT_EQ(layer.delivery, "punch");
  TextStyles::apply(styleWith("s", {{"fontSizePx1080", 5}}), layer, 1080);
  EXPECT_EQ(layer.sizeRel, 0.01);
  TextStyles::apply(styleWith("s", {{"fontSizePx1080", 54}}), layer, 1920);
  EXPECT_DOUBLE_EQ(layer.sizeRel, 0.05);  // the canvas height does not enter
}

TEST(TextStylesFonts, RequestsOneWeightOrNothing) {
  EXPECT_FALSE(TextStyles::fontRequest(styleWith("s", {{"font", "System"}})));
  EXPECT_FALSE(TextStyles::fontRequest(styleWith("s", {{"font", 3}})));
  EXPECT_FALSE(TextStyles::fontRequest(styleWith("s")));
  EXPECT_EQ(TextStyles::fontRequest(styleWith("s", {{"font", "Anton"}, {"weight", "extra bold"}})),
            (TextStyles::FontRequest{"Anton", 600, false}));
  EXPECT_EQ(TextStyles::fontRequest(
                styleWith("s", {{"font", "Anton"}, {"weight", "Black"}, {"italic", true}})),
            (TextStyles::FontRequest{"Anton", 900, true}));
}

}  // namespace
