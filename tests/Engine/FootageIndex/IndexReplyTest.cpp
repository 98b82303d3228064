// Reading the indexing model's reply: the object pulled out of whatever
// text comes back, every value checked and clamped, and the record
// completed from the evidence.

#include "Engine/FootageIndex/IndexReply.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

using FootageNotes::Intelligence;

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

Intelligence parsed(const char* json, double duration = 0) {
  return IndexReply::parse(object(json), duration);
}

QJsonArray textBlocks(const QStringList& texts) {
  QJsonArray blocks;
  for (const QString& t : texts) blocks.append(QJsonObject{{"type", "text"}, {"text", t}});
  return blocks;
}

}  // namespace

TEST(IndexReply, TheObjectIsFoundInFencesAndProseOrNotAtAll) {
  const std::optional<QJsonObject> bare = IndexReply::extractJSON(R"({"summary":"a {b}"})");
  ASSERT_TRUE(bare);
  struct Case {
    const char* name;
    QString reply;
    bool found;
  };
  const QList<Case> cases = {
      {"fenced json", "```json\n{\"summary\":\"a {b}\"}\n```", true},
      {"fenced", "  ```\n{\"summary\":\"a {b}\"}\n```  ", true},
      {"prose around", "Here you go: {\"summary\":\"a {b}\"} hope it helps", true},
      {"inside an array", "[{\"summary\":\"a {b}\"}]", true},
      {"two objects", "{\"summary\":\"a {b}\"} {\"x\":1}", false},
      {"no closing brace", "{\"summary\":", false},
      {"braces reversed", "} {", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QJsonObject> found = IndexReply::extractJSON(c.reply);
    ASSERT_EQ(found.has_value(), c.found);
    if (found) EXPECT_EQ(*found, *bare);
  }
}

TEST(IndexReply, AReplyWithoutAnObjectFailsWithItsFirst160Characters) {
  const auto failure = [](const QJsonArray& blocks) -> QString {
    try {
      IndexReply::read(blocks, 10, {});
    } catch (const IndexReply::Failure& f) {
      return f.message();
    }
    return "no failure";
  };
  EXPECT_EQ(failure({}), "The model did not return a usable sidecar: ");
  const QString long_(200, u'é');
  EXPECT_EQ(failure(textBlocks({"  ", long_})),
            "The model did not return a usable sidecar:   " + long_.left(158));
  // Only text blocks count; their texts are joined with nothing between.
  QJsonArray mixed = textBlocks({"{\"summary\":", "\"joined\"}"});
  mixed.insert(1, QJsonObject{{"type", "thinking"}, {"text", "}"}});
  EXPECT_EQ(IndexReply::read(mixed, 10, {}).summary, "joined");
  EXPECT_EQ(IndexReply::Failure(IndexReply::Failure::Kind::noContent).message(),
            "Nothing to index: no frames, no speech, no sound.");
}

TEST(IndexReply, PriorityIsRoundedAndClampedWhateverTheModelWrites) {
  struct Case {
    const char* json;
    qint64 priority;
  };
  const QList<Case> cases = {
      {R"({"editingPriority":9})", 5},
      {R"({"editingPriority":-2})", 1},
      {R"({"editingPriority":2.5})", 3},
      {R"({"editingPriority":"4"})", 4},
      {R"({"editingPriority":"infinity"})", 5},
      {R"({"editingPriority":"-inf"})", 1},
      {R"({"editingPriority":"nan"})", 3},
      {R"({"editingPriority":" 4"})", 3},
      {R"({"editingPriority":"4 stars"})", 3},
      {R"({"editingPriority":true})", 1},
      {R"({})", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parsed(c.json).editingPriority, c.priority);
  }
}

TEST(IndexReply, MomentsAreClampedToTheFileAndTheirWordsToTheirSets) {
  const Intelligence r = parsed(R"({"moments":[
      {"start":30,"end":10,"importance":"HIGH","type":"reveal","caption":" as said "},
      {"start":-5,"end":3,"importance":"urgent","type":"B-roll"},
      {"start":4.005,"importance":" high"},
      {"start":"7.5","end":"8"}]})",
                                20);
  ASSERT_EQ(r.moments.size(), 4);
  EXPECT_EQ(r.moments[0], (FootageNotes::Moment{20, 20, " as said ", "high", "reveal"}));
  EXPECT_EQ(r.moments[1], (FootageNotes::Moment{0, 3, "", "medium", "explanation"}));
  EXPECT_EQ(r.moments[2].start, r.moments[2].end);  // no end: zero length
  EXPECT_EQ(r.moments[2].importance, "medium");
  EXPECT_EQ(r.moments[3].start, 7.5);
  EXPECT_EQ(parsed(R"({"moments":[{"start":30,"end":40}]})", 0).moments[0].end, 40);

  // Only the first ten are looked at; a dropped one is not replaced.
  QJsonArray twelve;
  for (int i = 0; i < 12; ++i)
    twelve.append(i == 2 ? QJsonObject{{"end", 1}} : QJsonObject{{"start", i}});
  EXPECT_EQ(IndexReply::parse(QJsonObject{{"moments", twelve}}, 0).moments.size(), 9);
  // One element that is not an object: no moments at all.
  EXPECT_TRUE(parsed(R"({"moments":[{"start":1},"x"]})").moments.isEmpty());
}

// A file of unknown length bounds no time: a time no footage reaches is
// dropped, and every time kept is one the notes file stores and reads back
// equal (an infinite hundredth was stored as null and read back as 0).
TEST(IndexReply, TimesOfAFileOfUnknownLengthStayWithinAnyFootage) {
  const Intelligence r = parsed(R"({"moments":[
      {"start":1e307,"end":1e307},
      {"start":5,"end":1e307},
      {"start":"1e308"},
      {"start":12.5,"end":14}],
      "standouts":[{"time":1e307,"note":"far"},{"time":3,"note":"near"}]})");
  ASSERT_EQ(r.moments.size(), 2);
  EXPECT_EQ(r.moments[0].start, 5);
  EXPECT_EQ(r.moments[0].end, IndexReply::kLatestTime);
  EXPECT_EQ(r.moments[1].start, 12.5);
  ASSERT_EQ(r.standouts.size(), 1);
  EXPECT_EQ(r.standouts[0].time, 3);

  const std::optional<Intelligence> back =
      Intelligence::fromJson(QJsonDocument::fromJson(QJsonDocument(r.toJson()).toJson()).object());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->moments, r.moments);
  EXPECT_EQ(back->standouts, r.standouts);
}

TEST(IndexReply, TextsAndListsAreTrimmedCutAndCapped) {
  const QString quote(120, u'q');
  QJsonArray keywords{"Beach", 4, "SUNSET"};
  for (int i = 0; i < 14; ++i) keywords.append(QStringLiteral("w%1").arg(i));
  const Intelligence r = IndexReply::parse(
      QJsonObject{{"summary", "  " + QString(700, u's') + "  "},
                  {"keywords", keywords},
                  {"quotes", QJsonArray{quote}},
                  {"narrativeFunction", "Climax"},
                  {"visualStyle", "vlog"},
                  {"technical", QJsonObject{{"videoQuality", "GOOD"}, {"stability", 3}}},
                  {"suitableForOpening", "true"},
                  {"suitableForClosing", true},
                  {"standouts", QJsonArray{QJsonObject{{"time", 99}, {"note", "end"}},
                                           QJsonObject{{"note", "no time"}}}}},
      10);
  EXPECT_EQ(r.summary, QString(600, u's'));
  EXPECT_EQ(r.keywords.mid(0, 3), (QStringList{"beach", "sunset", "w0"}));
  EXPECT_EQ(r.keywords.size(), 12);
  EXPECT_EQ(r.quotes, QStringList{quote.left(80)});
  EXPECT_EQ(r.narrativeFunction, "climax");
  EXPECT_EQ(parsed(R"({"narrativeFunction":"middle"})").narrativeFunction, "");
  ASSERT_TRUE(r.technical);
  EXPECT_EQ(*r.technical, (FootageNotes::Technical{"good", "", "", ""}));
  EXPECT_FALSE(parsed(R"({"technical":"good"})").technical);
  EXPECT_FALSE(r.suitableForOpening);
  EXPECT_TRUE(r.suitableForClosing);
  EXPECT_EQ(r.standouts, (QList<FootageNotes::Standout>{{10, "end"}}));
  // A cut counts characters, not code units: 80 flags of two code units each.
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7");  // one grapheme
  QString flags;
  for (int i = 0; i < 90; ++i) flags += flag;
  EXPECT_EQ(IndexReply::parse(QJsonObject{{"quotes", QJsonArray{flags}}}, 0).quotes[0],
            flags.left(80 * flag.size()));
}

TEST(IndexReply, TheEvidenceCompletesTheRecordNotTheReply) {
  IndexReply::Evidence evidence;
  for (int i = 0; i < 30; ++i) evidence.soundEvents.append({"speech", 0.9, double(i), i + 0.5});
  Transcript t;
  t.events = QList<TranscriptEvent>{};
  for (int i = 0; i < 15; ++i) t.events->append({"laughter", double(i), i + 1.0});
  evidence.transcript = t;
  evidence.speakers = 2;
  const Intelligence r = IndexReply::read(
      textBlocks({R"({"audioEvents":[{"label":"x","start":0,"end":1}],"speakers":9,)"
                  R"("model":"other","version":7,"measured":{"ire":1}})"}),
      40, evidence);
  ASSERT_EQ(r.audioEvents.size(), 24 + 12);
  EXPECT_EQ(r.audioEvents[0], (FootageNotes::AudioEvent{"speech", 0, 0.5, 0.9}));
  EXPECT_EQ(r.audioEvents[24], (FootageNotes::AudioEvent{"scribe:laughter", 0, 1, std::nullopt}));
  EXPECT_EQ(r.speakers, 2);
  EXPECT_EQ(r.measured, FootageNotes::Measured{});  // present, every reading absent
  EXPECT_EQ(r.model, "claude-haiku-4-5-20251001");
  EXPECT_EQ(r.version, 2);

  IndexReply::Evidence measured;
  measured.transcript = Transcript{};  // events absent
  measured.levels = Measure::AudioLevels{-20, -60, -3, -25, 40, 10};
  measured.picture = {{48.5, 20.1}};
  const Intelligence m = IndexReply::read(textBlocks({"{}"}), 0, measured);
  EXPECT_TRUE(m.audioEvents.isEmpty());
  EXPECT_FALSE(m.speakers);
  EXPECT_EQ(m.measured, (FootageNotes::Measured{-20, -60, 40, 48.5, 20.1}));
}
