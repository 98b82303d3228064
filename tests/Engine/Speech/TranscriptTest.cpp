// The transcript record's JSON form and speaker turns.

#include "Engine/Speech/Transcript.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

namespace {

TranscriptWord word(const QString& text, double start, double end,
                    std::optional<QString> speaker = std::nullopt) {
  return TranscriptWord{text, start, end, std::move(speaker)};
}

TEST(TranscriptRecord, WritesOptionalKeysOnlyWhenPresentAndReadsThemBack) {
  Transcript bare;
  bare.text = "hi";
  bare.words = {word("hi", 0.5, 0.75)};
  const QJsonObject o = bare.toJson();
  EXPECT_EQ(o.keys(), (QStringList{"text", "words"}));
  EXPECT_EQ(o["words"].toArray()[0].toObject().keys(), (QStringList{"end", "start", "text"}));
  const std::optional<Transcript> back = Transcript::decoded(bare.encoded());
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->events.has_value()) << "no event list stays absent, not empty";
  EXPECT_FALSE(back->language.has_value());
  EXPECT_FALSE(back->words[0].speaker.has_value());

  Transcript full = bare;
  full.language = "en";
  full.events = QList<TranscriptEvent>{};
  full.words[0].speaker = "A";
  const std::optional<Transcript> fullBack = Transcript::decoded(full.encoded());
  ASSERT_TRUE(fullBack);
  ASSERT_TRUE(fullBack->events.has_value()) << "an empty event list stays present";
  EXPECT_TRUE(fullBack->events->isEmpty());
  EXPECT_EQ(fullBack->language, "en");
  EXPECT_EQ(fullBack->words[0].speaker, "A");
  EXPECT_EQ(fullBack->words[0].start, 0.5);
}

TEST(TranscriptRecord, ReadsOnlyWhatHasTheRequiredKeys) {
  struct Case {
    const char* name;
    const char* json;
    bool reads;
  };
  const Case cases[] = {
      {"no words is not a transcript", R"({"text":"x"})", false},
      {"null words is not a transcript", R"({"text":"x","words":null})", false},
      {"no text", R"({"words":[]})", false},
      {"word without end", R"({"text":"x","words":[{"text":"a","start":1}]})", false},
      {"event without type", R"({"text":"x","words":[],"events":[{"start":1,"end":2}]})", false},
      {"null optionals read as absent",
       R"({"text":"x","words":[{"text":"a","start":1,"end":2,"speaker":null}],"language":null,"events":null})",
       true},
      {"other keys ignored", R"({"text":"x","words":[],"extra":5})", true},
      {"not an object", R"([1,2])", false},
      {"torn file", R"({"text":"x","wor)", false},
      // Times that are not in any file: a cache holding one is not read.
      {"word at 1e20 s", R"({"text":"x","words":[{"text":"a","start":1e20,"end":1e20}]})", false},
      {"word ending past the latest time",
       R"({"text":"x","words":[{"text":"a","start":1,"end":10000000.5}]})", false},
      {"negative start", R"({"text":"x","words":[{"text":"a","start":-0.5,"end":1}]})", false},
      {"overflowing number", R"({"text":"x","words":[{"text":"a","start":1e999,"end":1}]})", false},
      {"event at 1e20 s",
       R"({"text":"x","words":[],"events":[{"type":"laughter","start":1e20,"end":1e20}]})", false},
      {"word at the latest time", R"({"text":"x","words":[{"text":"a","start":0,"end":1e7}]})",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Transcript::decoded(c.json).has_value(), c.reads);
  }
}

TEST(TranscriptTurns, RunsOfOneSpeakerSkippingUnlabelledWords) {
  // A, none, A: one turn of two words ending at the later A end.
  const QList<TranscriptTurns::Turn> one =
      TranscriptTurns::extract({word("a", 0, 1.0, "A"), word("b", 1, 2, std::nullopt),
                                word("c", 2, 3, "A"), word("d", 2.5, 2.8, "")});
  EXPECT_EQ(one, (QList<TranscriptTurns::Turn>{{"A", 0, 3, 2}}));

  // A, B, A: three turns; A's summary sums both.
  const QList<TranscriptTurns::Turn> three = TranscriptTurns::extract(
      {word("a", 0, 1, "A"), word("b", 1, 4, "B"), word("c", 4, 5.5, "A")});
  EXPECT_EQ(three,
            (QList<TranscriptTurns::Turn>{{"A", 0, 1, 1}, {"B", 1, 4, 1}, {"A", 4, 5.5, 1}}));
  const auto summary = TranscriptTurns::summary(three);
  ASSERT_EQ(summary.size(), 2);
  EXPECT_EQ(summary[0], (TranscriptTurns::SpeakerTotal{"B", 3, 1, 1}));
  EXPECT_EQ(summary[1], (TranscriptTurns::SpeakerTotal{"A", 2.5, 2, 2}));

  // An end before the turn's end still counts but does not move it back.
  EXPECT_EQ(TranscriptTurns::extract({word("a", 0, 3, "A"), word("b", 1, 2, "A")}),
            (QList<TranscriptTurns::Turn>{{"A", 0, 3, 2}}));
  // No speakers at all (the second route): no turns, empty summary.
  EXPECT_TRUE(TranscriptTurns::extract({word("a", 0, 1)}).isEmpty());
  EXPECT_TRUE(TranscriptTurns::summary({}).isEmpty());
}

}  // namespace
