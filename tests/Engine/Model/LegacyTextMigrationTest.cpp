#include "Engine/Model/ProjectState.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

QJsonObject overlay(double start, double duration, double fontSize = 54,
                    const QString& content = "Hello") {
  return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                     {"content", content},
                     {"start", start},
                     {"duration", duration},
                     {"fontSize", fontSize},
                     {"colorHex", "#FFCC00"},
                     {"x", 0.25},
                     {"y", 0.75}};
}

ProjectState readWithTexts(const QJsonArray& texts, QJsonObject base = {}) {
  base.insert("texts", texts);
  QString error;
  const auto state = ProjectState::decode(base, &error);
  EXPECT_TRUE(state.has_value()) << error.toStdString();
  return state.value_or(ProjectState{});
}

TEST(LegacyTextMigration, SizesTextsByTheCanvasHeight) {
  struct Case {
    const char* ratio;
    double fontSize;
    double sizeRel;
  };
  const Case cases[] = {
      {"16:9", 54, 0.05}, {"16:9", 0, 0.01}, {"16:9", 5000, 0.5}, {"9:16", 96, 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.ratio).arg(c.fontSize).toStdString());
    const ProjectState s = readWithTexts({overlay(0, 2, c.fontSize)}, {{"ratio", c.ratio}});
    ASSERT_EQ(s.motions.size(), 1);
    ASSERT_EQ(s.motions[0].spec.layers.size(), 1);
    EXPECT_DOUBLE_EQ(s.motions[0].spec.layers[0].sizeRel, c.sizeRel);
  }
}

TEST(LegacyTextMigration, BuildsOneTextLayerClip) {
  const QString content =
      QString::fromUtf8("Caf\u00e9 e\u0301 \U0001F600 twenty-four chars and more");
  const ProjectState s = readWithTexts({overlay(3, 4, 54, content)});
  EXPECT_TRUE(s.texts.isEmpty());
  ASSERT_EQ(s.motions.size(), 1);
  const MotionClip& m = s.motions[0];
  // Combining marks and surrogate pairs count as one character each.
  EXPECT_EQ(m.name, QString::fromUtf8("Caf\u00e9 e\u0301 \U0001F600 twenty-four cha"));
  EXPECT_EQ(m.prompt, content);
  EXPECT_EQ(m.timelineStart, 3);
  EXPECT_EQ(m.track, 1);
  EXPECT_EQ(m.label, ClipLabel::none);
  EXPECT_FALSE(m.behindSubject.has_value());
  EXPECT_EQ(m.spec.durationSeconds, 4);
  EXPECT_EQ(m.spec.background, "transparent");
  EXPECT_TRUE(m.spec.controls.isEmpty());
  EXPECT_FALSE(m.spec.camera.has_value());
  EXPECT_FALSE(m.spec.surface.has_value());
  EXPECT_FALSE(m.spec.persistent);

  MotionLayer expected;
  expected.kind = MotionLayer::Kind::text;
  expected.text = content;
  expected.colorHex = "#FFCC00";
  expected.x = 0.25;
  expected.y = 0.75;
  expected.sizeRel = 0.05;
  EXPECT_EQ(m.spec.layers, QList<MotionLayer>{expected});

  // Written again, the document stores the motion and an empty texts list.
  const QJsonObject written = s.toJson();
  EXPECT_EQ(written.value("texts"), QJsonValue(QJsonArray{}));
  EXPECT_EQ(written.value("motions").toArray().size(), 1);
}

TEST(LegacyTextMigration, NegativeStartUsesTheRawSpanForTheTrack) {
  // The track is chosen by the raw span -2...-1.9, which misses the clip at
  // 0...5 on track 1; the clamped placement 0...0.2 would have hit it.
  QJsonObject base = objectOf(R"({"clips": [
      {"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 5, "track": 1}]})");
  const ProjectState s = readWithTexts({overlay(-2, 0.1)}, base);
  ASSERT_EQ(s.motions.size(), 1);
  EXPECT_EQ(s.motions[0].timelineStart, 0);
  EXPECT_EQ(s.motions[0].spec.durationSeconds, 0.2);
  EXPECT_EQ(s.motions[0].track, 1);
}

TEST(LegacyTextMigration, StacksOverlappingOverlaysUpToTrackSeven) {
  QJsonArray texts;
  for (int i = 0; i < 8; ++i) texts.append(overlay(0, 5));
  const ProjectState s = readWithTexts(texts);
  QList<qint64> tracks;
  for (const MotionClip& m : s.motions) tracks.append(m.track);
  EXPECT_EQ(tracks, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 7}));
  EXPECT_EQ(s.videoTrackCount, 8);
  EXPECT_TRUE(s.texts.isEmpty());
}

TEST(LegacyTextMigration, TouchingSpansDoNotOverlap) {
  // The clip on track 1 ends at 4 (8 s of source at speed 2), where the
  // overlay starts.
  QJsonObject base = objectOf(R"({"clips": [
      {"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 8, "speed": 2, "track": 1}]})");
  ProjectState s = readWithTexts({overlay(4, 1)}, base);
  ASSERT_EQ(s.motions.size(), 1);
  EXPECT_EQ(s.motions[0].track, 1);
  EXPECT_EQ(s.videoTrackCount, 2);

  // A stored motion on track 1 from 4.9 lasts 0.2 s although its document
  // says 0.05 s, so it reaches 5.1.
  base.insert("motions", QJsonArray{QJsonObject{{"name", "m"},
                                                {"track", 1},
                                                {"timelineStart", 4.9},
                                                {"spec", QJsonObject{{"durationSeconds", 0.05}}}}});
  s = readWithTexts({overlay(4, 1), overlay(5.05, 1)}, base);
  ASSERT_EQ(s.motions.size(), 3);
  EXPECT_EQ(s.motions[1].track, 2);  // 4.9...5.1 overlaps 4...5 on track 1
  EXPECT_EQ(s.motions[2].track, 2);  // 5.05...6.05 overlaps 4.9...5.1 on track 1
  EXPECT_EQ(s.videoTrackCount, 3);
}

TEST(LegacyTextMigration, ReadingTwiceMintsFreshIds) {
  const QJsonArray texts{overlay(0, 1)};
  EXPECT_NE(readWithTexts(texts).motions[0].id, readWithTexts(texts).motions[0].id);
}

}  // namespace
