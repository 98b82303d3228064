// The lexical footage search: terms, stems, transcript sentences and the
// ranking of spans by the rarer words of a description.

#include "Engine/Footage/FootageSearch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace FootageSearch;

Segment segment(const QString& text, double start, const QString& kind = "transcript",
                double weight = 1) {
  return {text, start, start + 1, kind, weight};
}

TEST(FootageSearch, TermsDropStopWordsAndShortPiecesAndAreStemmed) {
  EXPECT_EQ(tokenize("Find the clip where she's RUNNING to 2 cars!"), (QStringList{"run", "car"}));
  // Letters of any script stay together; duplicates are kept.
  EXPECT_EQ(tokenize("Straße café-café"), (QStringList{"straße", "café", "café"}));
  EXPECT_TRUE(tokenize("the a I x 1 of").isEmpty());

  struct Case {
    const char* word;
    const char* stem;
  };
  for (const Case c :
       {Case{"sing", "sing"}, Case{"boxes", "box"}, Case{"walls", "wall"}, Case{"happily", "happi"},
        Case{"freeing", "free"}, Case{"running", "run"}, Case{"stopped", "stop"},
        Case{"falls", "fall"}, Case{"buzzed", "buzz"}, Case{"bed", "bed"}, Case{"news", "new"}})
    EXPECT_EQ(stem(c.word), c.stem) << c.word;
}

TEST(FootageSearch, TranscriptSentencesCloseOnPunctuationOrAfterTwelveSeconds) {
  const QList<Segment> two =
      transcriptSegments({{"Hello", 0, 0.5}, {"there.", 0.5, 1.0}, {"Again", 1.2, 1.6}});
  EXPECT_EQ(two, (QList<Segment>{{"Hello there.", 0, 1.0, "transcript", 1},
                                 {"Again", 1.2, 1.6, "transcript", 1}}));

  QList<TimedWord> forty;
  for (int i = 0; i < 40; ++i) forty << TimedWord{"w", i * 0.5, i * 0.5 + 0.5};
  const QList<Segment> long_ = transcriptSegments(forty);
  ASSERT_EQ(long_.size(), 2);
  // The 25th word ends at 12.5 s, more than 12 s after the start.
  EXPECT_EQ(long_.at(0).end, 12.5);
  EXPECT_EQ(long_.at(0).text.count('w'), 25);
  EXPECT_EQ(long_.at(1).start, 12.5);
  EXPECT_TRUE(transcriptSegments({}).isEmpty());
}

TEST(FootageSearch, RarerTermsWeighMoreAndWholeFileTextsScoreLower) {
  const QList<Document> docs{
      {"A",
       "beach.mov",
       {segment("She laughs on the beach", 3), segment("laughs beach", 0, "summary")}},
      {"B", "street.mov", {segment("He laughs in the street", 1)}},
  };
  const QList<Hit> hits = search("laughing beach", docs, 20, 4);
  ASSERT_EQ(hits.size(), 3);
  EXPECT_EQ(hits.at(0), (Hit{"A", "beach.mov", 3, 4, "She laughs on the beach", "transcript", 1}));
  EXPECT_EQ(hits.at(1).score, 0.85);  // the summary holds every term
  // "laugh" is in all three candidates: idf ln(3/4 + 1); "beach" in two.
  const double common = std::log(3.0 / 4 + 1);
  const double rare = std::log(3.0 / 3 + 1);
  EXPECT_EQ(hits.at(2).score, std::round(common / (common + rare) * 1000) / 1000);

  EXPECT_TRUE(search("the of to", docs, 20, 4).isEmpty());
  EXPECT_TRUE(search("beach", {}, 20, 4).isEmpty());
}

TEST(FootageSearch, ThePhraseBonusNeedsMoreThanFiveCharacters) {
  // The phrase sits inside a longer word, so the span holds only one of the
  // two terms: the absent one (in no span, idf ln 3) against the present
  // one (ln 2) gives 0.387, and the bonus adds 0.25.
  const double partial = std::log(2.0) / (std::log(2.0) + std::log(3.0));
  struct Case {
    const char* query;
    const char* text;
    double score;
  };
  for (const Case c : {Case{"ab-cd", "xab-cd", std::round(partial * 1000) / 1000},
                       Case{"abc-cd", "xabc-cd", std::round((partial + 0.25) * 1000) / 1000}}) {
    SCOPED_TRACE(c.query);
    const QList<Document> docs{{"A", "a", {segment(c.text, 0), segment("nothing", 5)}}};
    const QList<Hit> hits = search(c.query, docs, 20, 4);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.at(0).score, c.score);
  }
}

TEST(FootageSearch, PerFileCapLimitAndTiesByStart) {
  Document one{"A", "a", {}};
  for (int i = 0; i < 10; ++i) one.segments << segment("goal", 100 - i);
  const QList<Hit> capped = search("goal", {one}, 20, 4);
  ASSERT_EQ(capped.size(), 4);
  // Equal scores: earliest start first.
  EXPECT_EQ(capped.at(0).start, 91);
  EXPECT_EQ(capped.at(3).start, 94);

  QList<Document> many;
  for (int d = 0; d < 30; ++d) many << Document{QString::number(d), "f", {segment("goal", 30 - d)}};
  const QList<Hit> limited = search("goal", many, 20, 4);
  ASSERT_EQ(limited.size(), 20);
  EXPECT_EQ(limited.at(0).mediaId, "29");

  // Evidence keeps the text's case, cut at 240 characters.
  const QString longText = QStringLiteral("Goal ") + QString(300, 'x');
  const QList<Hit> cut = search("goal", {{"A", "a", {segment(longText, 0)}}}, 20, 4);
  EXPECT_EQ(cut.at(0).evidence, longText.left(240));
}

}  // namespace

namespace {

// Spans are matched in place, not through tokenize: the two must agree on
// case, scripts, stop words and long queries.
TEST(FootageSearch, SpansMatchAsTheirTermsWould) {
  struct Case {
    const char* query;
    const char* text;
    bool hit;
  };
  const Case cases[] = {
      {"kayaks", "The KAYAK tipped", true},
      {"café", "un CAFÉ noir", true},
      {"straße", "die Straßen", false},   // "straßen" keeps its n: no suffix of the list
      {"doe", "what does it do", false},  // "does" is a stop word, though it stems to "doe"
      {"doe", "a doe and her fawn", true},
      {"runs", "she was running", true},
      {"ab", "a b", false},
      {"emoji", "\U0001F600emoji\U0001F600", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const QList<Document> docs{{"A", "a", {segment(QString::fromUtf8(c.text), 0)}}};
    EXPECT_EQ(!search(QString::fromUtf8(c.query), docs, 20, 4).isEmpty(), c.hit);
  }

  // A query of more than 64 distinct terms still finds its last term.
  QStringList many;
  for (int i = 0; i < 70; ++i) many << QStringLiteral("term%1x").arg(i);
  const QList<Document> docs{{"A", "a", {segment("only term69x here", 0)}}};
  const QList<Hit> hits = search(many.join(' '), docs, 20, 4);
  ASSERT_EQ(hits.size(), 1);
  EXPECT_GT(hits.at(0).score, 0);
}

}  // namespace
