// Design tokens: single lookups, resolving a whole raw document (and what
// it leaves alone), and the summary sheet handed to the model.

#include "Engine/Motion/MotionDesignTokens.h"
#include "MotionTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const DesignTokens kTokens{QStringLiteral("#A8C152"), 1080};

QString text(const QJsonValue& v) {
  if (v.isString()) return QStringLiteral("\"") + v.toString() + QStringLiteral("\"");
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return QStringLiteral("(other)");
}

}  // namespace

TEST(DesignTokens, ValueOfEachKindOfToken) {
  struct Case {
    const char* token;
    QJsonValue want;
  };
  const Case cases[] = {
      {"@type.caption", 0.035},
      {"@type.display", 0.197},
      {"@radius.pill", 0.5},
      {"@radius.sharp", 0.0},
      {"@dur.hit", 8.0 / 30.0},
      {"@dur.exit", 10.0 / 30.0},
      {"@dur.breathe", 0.6},
      {"@accent", QStringLiteral("#A8C152")},
      {"@ink", QStringLiteral("#F1ECE5")},
      {"@paper", QStringLiteral("#0A0A0A")},
      {"@shadowColor", QStringLiteral("#000000")},
      {"@shadow.radius", 24.0},
      {"@shadow.y", 8.0},
      {"@shadow.opacity", 0.35},
      {"@margin", 0.05},
      {"@unit", 1.0 / 270},
      {"@space.2", 2.0 / 270},
      {"@space.0", 0.0},
      {"@space.-3", -3.0 / 270},
      {"@space.2.5", 2.5 / 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    const std::optional<QJsonValue> got = kTokens.value(QString::fromUtf8(c.token));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(text(*got), text(c.want));  // exact: 8/30, not 0.267
  }
}

TEST(DesignTokens, TextsThatAreNoTokenHaveNoValue) {
  const char* cases[] = {"@",           "@Type.title", "@typeScale", "x@ink",        "ink",
                         "@space.x",    "@space.",     "@space.inf", "@space.1e999", "@space. 2",
                         "@space.0x10", "@type.",      "@ink "};
  for (const char* token : cases) {
    SCOPED_TRACE(token);
    EXPECT_FALSE(kTokens.value(QString::fromUtf8(token)).has_value());
  }
}

TEST(DesignTokens, TableHoldsTheTwentySixTokensAndFollowsTheAccent) {
  EXPECT_EQ(kTokens.table().size(), 26);
  const DesignTokens brand{QStringLiteral("#FF0066"), 720};
  EXPECT_EQ(brand.value(QStringLiteral("@accent")), QJsonValue(QStringLiteral("#FF0066")));
  // The frame height never changes a size: sizes are fractions of it.
  EXPECT_EQ(brand.value(QStringLiteral("@type.caption")), QJsonValue(0.035));
}

TEST(DesignTokens, ResolveReplacesTokensAtEveryDepthAndNothingElse) {
  const QJsonObject document = MotionTest::object(R"({
    "durationSeconds": "@dur.hero",
    "@ink": "@paper",
    "layers": [
      {"kind": "text", "text": "@ink", "sizeRel": "@type.title", "visible": true,
       "animations": [{"property": "opacity", "from": 0, "to": 1, "endSec": "@dur.text"}],
       "extra": [[{"deep": ["@radius.card", "@nope", null, false, 3]}]]},
      {"kind": "text", "text": "mail me @ink", "colorHex": "@accent", "note": "x@ink"}
    ]
  })");
  const QJsonObject want = MotionTest::object(R"({
    "durationSeconds": 0.66666666666666663,
    "@ink": "#0A0A0A",
    "layers": [
      {"kind": "text", "text": "#F1ECE5", "sizeRel": 0.083, "visible": true,
       "animations": [{"property": "opacity", "from": 0, "to": 1, "endSec": 0.46666666666666667}],
       "extra": [[{"deep": [0.12, "@nope", null, false, 3]}]]},
      {"kind": "text", "text": "mail me @ink", "colorHex": "#A8C152", "note": "x@ink"}
    ]
  })");
  EXPECT_EQ(kTokens.resolve(document), want)
      << QJsonDocument(kTokens.resolve(document)).toJson().toStdString();
  // Scalars pass through untouched.
  EXPECT_EQ(kTokens.resolve(QJsonValue(QStringLiteral("@margin"))), QJsonValue(0.05));
  EXPECT_EQ(kTokens.resolve(QJsonValue(true)), QJsonValue(true));
  EXPECT_EQ(kTokens.resolve(QJsonValue(QJsonValue::Null)), QJsonValue(QJsonValue::Null));
}

TEST(DesignTokens, SummarySheet) {
  const QJsonObject sheet = kTokens.summary();
  EXPECT_EQ(sheet.keys(), (QStringList{"accent", "duration", "radius", "rule", "shadow", "spacing",
                                       "typeScale"}));
  EXPECT_EQ(sheet.value("accent").toString(), "#A8C152");
  EXPECT_EQ(sheet.value("typeScale").toObject().size(), 7);
  EXPECT_EQ(sheet.value("typeScale").toObject().value("@type.hero").toDouble(), 0.148);
  EXPECT_EQ(sheet.value("radius").toObject().size(), 5);
  EXPECT_EQ(sheet.value("radius").toObject().value("@radius.chip").toDouble(), 0.25);
  EXPECT_EQ(
      sheet.value("shadow").toObject(),
      MotionTest::object(R"({"@shadow.radius": 24.0, "@shadow.y": 8.0, "@shadow.opacity": 0.35})"));
  EXPECT_EQ(sheet.value("duration").toObject(),
            MotionTest::object(R"({"@dur.hit": 0.267, "@dur.text": 0.467, "@dur.hero": 0.667,
                                   "@dur.exit": 0.333, "@dur.breathe": 0.6})"));
  EXPECT_EQ(sheet.value("rule").toString(),
            "One accent, one radius rule, one type scale per piece.");

  struct Case {
    double height;
    const char* spacing;
  };
  const Case cases[] = {
      {1080, "@space.N = N x (frameHeight/270); 4.0px units at this frame"},
      {1920, "@space.N = N x (frameHeight/270); 7.1px units at this frame"},
      {1, "@space.N = N x (frameHeight/270); 0.0px units at this frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const DesignTokens tokens{QStringLiteral("#A8C152"), c.height};
    EXPECT_EQ(tokens.summary().value("spacing").toString(), QString::fromUtf8(c.spacing));
  }
}
