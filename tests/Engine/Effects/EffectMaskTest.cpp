#include "Engine/Model/EffectMask.h"
#include "Engine/Model/SubjectMaskMode.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

EffectMask readMask(const char* json) {
  return EffectMask::fromJson(JsonReader(QJsonDocument::fromJson(json).object(), "mask"));
}

}  // namespace

TEST(ClipEffectMask, EmptyObjectReadsAsCentredEllipse) {
  const EffectMask m = readMask("{}");
  EXPECT_TRUE(m == EffectMask{});
  EXPECT_EQ(m.kind, EffectMask::Kind::shape);
  EXPECT_EQ(m.shape, EffectMask::Shape::ellipse);
  EXPECT_EQ(m.x, 0.5);
  EXPECT_EQ(m.y, 0.5);
  EXPECT_EQ(m.width, 0.4);
  EXPECT_EQ(m.height, 0.4);
  EXPECT_EQ(m.feather, 0.25);
  EXPECT_FALSE(m.inverted);
  EXPECT_EQ(m.hue, 200);
  EXPECT_EQ(m.hueRange, 25);
  EXPECT_EQ(m.satMin, 0.15);
  EXPECT_EQ(m.satMax, 1);
  EXPECT_EQ(m.lumaMin, 0);
  EXPECT_EQ(m.lumaMax, 1);
  EXPECT_EQ(m.softness, 0.3);
  EXPECT_EQ(m.resolvedSubjectMode(), SubjectMaskMode::person());

  const QJsonObject written = m.toJson();
  EXPECT_FALSE(written.contains("subjectIndex") || written.contains("subjectMode"));
  EXPECT_EQ(written.size(), 16);  // kind, shape and the fourteen numbers and flags
}

TEST(ClipEffectMask, UnknownKindAndShapeTextsFallBack) {
  EXPECT_EQ(readMask(R"({"kind":"lasso"})").kind, EffectMask::Kind::shape);
  EXPECT_EQ(readMask(R"({"kind":"Subject"})").kind, EffectMask::Kind::shape);
  EXPECT_EQ(readMask(R"({"kind":"colorRange"})").kind, EffectMask::Kind::colorRange);
  EXPECT_EQ(readMask(R"({"shape":"square"})").shape, EffectMask::Shape::ellipse);
  EXPECT_EQ(readMask(R"({"shape":"rect"})").shape, EffectMask::Shape::rect);
}

TEST(ClipEffectMask, SubjectModeReadsValidRawValuesOnly) {
  struct Case {
    const char* raw;
    std::optional<SubjectMaskMode> mode;
  };
  const Case cases[] = {
      {"person", SubjectMaskMode::person()},
      {"foreground", SubjectMaskMode::foreground()},
      {"track:red car", SubjectMaskMode::tracked("red car")},
      {"track:  The  Man\n", SubjectMaskMode::tracked("the man")},
      {"track:", std::nullopt},
      {"track:   \n\t", std::nullopt},
      {"Person", std::nullopt},
      {"FOREGROUND", std::nullopt},
      {"track", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(SubjectMaskMode::fromRawValue(QString::fromUtf8(c.raw)), c.mode);
    QJsonObject o{{"kind", "subject"}, {"subjectMode", QString::fromUtf8(c.raw)}};
    if (c.mode) {
      const EffectMask m = EffectMask::fromJson(JsonReader(o, "mask"));
      EXPECT_EQ(m.subjectMode, c.mode);
      EXPECT_EQ(m.resolvedSubjectMode(), *c.mode);
      EXPECT_EQ(m.toJson().value("subjectMode").toString(), c.mode->rawValue());
    } else {
      EXPECT_THROW(EffectMask::fromJson(JsonReader(o, "mask")), JsonDecodeError);
    }
  }
  EXPECT_EQ(SubjectMaskMode::tracked("the man").rawValue(), "track:the man");
  EXPECT_EQ(SubjectMaskMode::normalize(QString::fromUtf8("  ÉCLAIR\u2028Bleu  ")),
            QString::fromUtf8("éclair bleu"));
}

TEST(ClipEffectMask, SubjectFieldsRoundTrip) {
  const EffectMask m = readMask(R"({"kind":"subject","subjectIndex":2,"subjectMode":"foreground",
                                    "feather":0.1,"inverted":true})");
  EXPECT_EQ(m.subjectIndex, 2);
  EXPECT_TRUE(EffectMask::fromJson(JsonReader(m.toJson())) == m);
}
