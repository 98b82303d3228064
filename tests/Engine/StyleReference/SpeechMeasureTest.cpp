// Speech from timed words: runs split at gaps over 0.8 s, talking time,
// words per minute and coverage, sentences flushed at their ends and at
// the gaps, cut to 240 characters, the hook.

#include "Engine/StyleReference/SpeechMeasure.h"

#include <gtest/gtest.h>

namespace {

QList<TranscriptWord> spoken(const QList<std::tuple<QString, double, double>>& said) {
  QList<TranscriptWord> words;
  for (const auto& [text, start, end] : said) {
    TranscriptWord w;
    w.text = text;
    w.start = start;
    w.end = end;
    words.append(w);
  }
  return words;
}

}  // namespace

TEST(SpeechMeasureTest, RunsSentencesAndTheHook) {
  const auto speech = StyleReference::speechFrom(spoken({{"Welcome", 1.0, 1.4},
                                                         {"to", 1.45, 1.6},
                                                         {"the", 1.65, 1.8},
                                                         {"show.", 1.85, 2.3},
                                                         {"Today", 2.5, 2.9},
                                                         {"we", 2.95, 3.1},
                                                         // A 0.9 s gap: a new run and a new line.
                                                         {"cook", 4.0, 4.4},
                                                         {"rice!", 4.5, 5.004}}),
                                                 60);
  EXPECT_EQ(speech.wordCount, 8);
  // Runs 1.0–3.1 and 4.0–5.004: 3.104 s of talking.
  EXPECT_DOUBLE_EQ(speech.speechCoverage, 0.05);
  EXPECT_DOUBLE_EQ(speech.wordsPerMinute, 154.6);
  ASSERT_EQ(speech.sentences.size(), 3);
  EXPECT_EQ(speech.sentences[0].text, "Welcome to the show.");
  EXPECT_DOUBLE_EQ(speech.sentences[0].start, 1.0);
  EXPECT_DOUBLE_EQ(speech.sentences[0].end, 2.3);
  EXPECT_EQ(speech.sentences[1].text, "Today we");
  EXPECT_EQ(speech.sentences[2].text, "cook rice!");
  EXPECT_DOUBLE_EQ(speech.sentences[2].end, 5.0);
  EXPECT_EQ(speech.hookText, "Welcome to the show.");
  EXPECT_DOUBLE_EQ(speech.hookSeconds, 1.3);
}

TEST(SpeechMeasureTest, EdgesOfTheMeasure) {
  const auto none = StyleReference::speechFrom({}, 30);
  EXPECT_EQ(none.wordCount, 0);
  EXPECT_EQ(none.wordsPerMinute, 0);
  EXPECT_TRUE(none.sentences.isEmpty());
  EXPECT_EQ(none.hookText, "");

  // Talking of 0.5 s or less gives no rate; coverage never passes 1.
  const auto brief = StyleReference::speechFrom(spoken({{"Hi", 0, 0.5}}), 0.3);
  EXPECT_EQ(brief.wordsPerMinute, 0);
  EXPECT_DOUBLE_EQ(brief.speechCoverage, 1);

  // A long line is cut to 240 characters; at most 80 lines.
  QList<std::tuple<QString, double, double>> long_;
  for (int i = 0; i < 60; ++i) long_.append({"wordy", i * 0.1, i * 0.1 + 0.08});
  const auto cut = StyleReference::speechFrom(spoken(long_), 60);
  ASSERT_EQ(cut.sentences.size(), 1);
  EXPECT_EQ(cut.sentences.first().text.size(), 240);
  QList<std::tuple<QString, double, double>> many;
  for (int i = 0; i < 100; ++i) many.append({"Yes.", i * 1.0, i * 1.0 + 0.3});
  EXPECT_EQ(StyleReference::speechFrom(spoken(many), 100).sentences.size(), 80);
}
