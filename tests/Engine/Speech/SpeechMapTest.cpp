// Speech-safe cut points: the speech map, the cut rules, the waveform
// refinement and the guard's map cache over the transcript cache.

#include "Engine/Speech/SpeechGuard.h"
#include "Engine/Speech/SpeechMap.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/UserDefaults.h"
#include "SpeechFixtures.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

using SpeechGuard::SafeCut;
using SpeechMap::Gap;

constexpr double kInf = std::numeric_limits<double>::infinity();

Transcript spoken(const QList<std::tuple<QString, double, double>>& words) {
  Transcript t;
  for (const auto& [text, start, end] : words) t.words.append(TranscriptWord{text, start, end, {}});
  return t;
}

SpeechMap::Entry mapOf(const QList<std::tuple<QString, double, double>>& words) {
  return *SpeechMap::build(spoken(words));
}

TEST(SpeechMap, GapsNeedSixtyMillisecondsOfSilence) {
  struct Case {
    const char* name;
    QList<std::tuple<QString, double, double>> words;
    QList<Gap> gaps;
  };
  const Case cases[] = {
      {"first word at 0.05 s: no leading gap", {{"a", 0.05, 0.5}}, {{0.5, kInf}}},
      {"first word at 0.06 s: leading gap", {{"a", 0.06, 0.5}}, {{0, 0.06}, {0.5, kInf}}},
      {"0.059 s pause is no gap", {{"a", 0, 1.0}, {"b", 1.059, 2}}, {{2, kInf}}},
      {"0.06 s pause is a gap", {{"a", 0, 1.0}, {"b", 1.06, 2}}, {{1.0, 1.06}, {2, kInf}}},
      {"overlapping words give none", {{"a", 0, 1.0}, {"b", 0.8, 2}}, {{2, kInf}}},
      {"words sorted by start first", {{"b", 2, 3}, {"a", 0, 1}}, {{1, 2}, {3, kInf}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mapOf(c.words).gaps, c.gaps);
  }
  EXPECT_FALSE(SpeechMap::build(Transcript{}));
}

TEST(SpeechMap, SentencesCloseOnFinalPunctuation) {
  const SpeechMap::Entry e = mapOf({{"Hello", 0, 0.5},
                                    {"there.", 0.6, 1.0},
                                    {"He", 1.2, 1.4},
                                    {"said", 1.5, 1.7},
                                    {"\"no.\"", 1.8, 2.0},
                                    {"Really…\t", 2.1, 2.5},
                                    {"trailing", 3, 3.5}});
  EXPECT_EQ(e.sentences, (QList<SpeechMap::Sentence>{{"Hello there.", 0, 1.0},
                                                     {"He said \"no.\" Really…\t", 1.2, 2.5},
                                                     {"trailing", 3, 3.5}}));
}

TEST(SpeechMap, MidWordIsStrictAtTheMargins) {
  const SpeechMap::Entry e = mapOf({{"word", 1.0, 2.0}});
  EXPECT_FALSE(SpeechMap::isMidWord(e, 1.03));
  EXPECT_TRUE(SpeechMap::isMidWord(e, 1.0301));
  EXPECT_TRUE(SpeechMap::isMidWord(e, 1.96));
  EXPECT_FALSE(SpeechMap::isMidWord(e, 1.97));
  EXPECT_FALSE(SpeechMap::isMidWord(e, 2.5));
}

TEST(SpeechMap, CutsMoveToTheNearestUsableGapWithinTheLargestShift) {
  // Words 0–1, 1.5–3, 4–5: gaps (1, 1.5) half a second, (3, 4) a second,
  // and the trailing one after 5.
  const SpeechMap::Entry e = mapOf({{"a", 0.0, 1.0}, {"b", 1.5, 3.0}, {"c", 4.0, 5.0}});
  struct Case {
    const char* name;
    double t;
    double maxShift;
    SafeCut cut;
  };
  const QString noGap = "No speech gap found near this time; cut left unchanged";
  const Case cases[] = {
      {"inside a usable window stays", 3.5, 0.75, {3.5, false, std::nullopt}},
      {"0.02 s after a word is moved (0.6 s window: its midpoint)",
       1.02,
       0.75,
       {1.25, true, std::nullopt}},
      {"a wide window gives its nearer end", 2.8, 0.75, {3.03, true, std::nullopt}},
      {"after the last word by more than 0.03 s stays", 5.5, 0.75, {5.5, false, std::nullopt}},
      {"just after the last word moves to end + 0.03", 5.01, 0.75, {5.03, true, std::nullopt}},
      {"a gap beyond maxShift is not taken", 2.1, 0.75, {2.1, false, SpeechMap::tooFarNote(0.85)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SafeCut got = SpeechMap::nearestGapMidpoint(e, c.t, c.maxShift);
    EXPECT_NEAR(got.time, c.cut.time, 1e-9);
    EXPECT_EQ(got.moved, c.cut.moved);
    EXPECT_EQ(got.note, c.cut.note);
  }
  EXPECT_EQ(SpeechMap::tooFarNote(1.0),
            "Cut was inside a word; nearest speech gap is 1.00s away, farther than the cut may "
            "move, so the cut stayed where asked — re-check this edge");

  // No usable window at all: a map whose one gap is narrower than both
  // margins.
  SpeechMap::Entry narrow = mapOf({{"a", 0, 1.0}, {"b", 1.06, 2.0}});
  narrow.gaps = {{1.0, 1.05}};
  EXPECT_EQ(SpeechMap::nearestGapMidpoint(narrow, 0.5, 0.75), (SafeCut{0.5, false, noGap}));
}

TEST(SpeechMap, RefinementTakesTheQuietestTenMillisecondsOfTheGap) {
  // The gap (1.0, 1.08): bins 102..106 are searched (1.02 to 1.06).
  const SpeechMap::Entry e = mapOf({{"a", 0.0, 1.0}, {"b", 1.08, 2.0}});
  QList<float> peaks(300, 0.9f);
  peaks[102] = 0.2f;
  peaks[103] = 0.1f;
  peaks[104] = 0.1f;
  peaks[105] = 0.3f;
  peaks[106] = 0.4f;
  const SpeechMap::Decision inGap = SpeechMap::decide(e, 1.04, 0.75);
  ASSERT_TRUE(SpeechMap::refinable(e, inGap));
  EXPECT_EQ(SpeechMap::refine(e, inGap, 1.04, peaks), (SafeCut{1.03, true, std::nullopt}));
  // A cut in the trailing gap is never refined; neither is one kept because
  // the gap was too far.
  EXPECT_FALSE(SpeechMap::refinable(e, SpeechMap::decide(e, 2.5, 0.75)));
  const SpeechMap::Decision far = SpeechMap::decide(mapOf({{"a", 0, 4}, {"b", 4.1, 8}}), 2.0, 0.75);
  EXPECT_TRUE(far.tooFar);
  EXPECT_FALSE(SpeechMap::refinable(e, far));
  // No peaks: the gap answer stands.
  EXPECT_EQ(SpeechMap::refine(e, inGap, 1.04, {}), inGap.cut);
}

// Gap edges far past the peaks (a word at 1e20 s built into a map directly,
// past the readers' checks) are clamped before they become bin indices: no
// overflowing cast, and the answer stays in the peaks.
TEST(SpeechMap, RefinementClampsGapEdgesFarPastThePeaks) {
  QList<float> peaks(300, 0.9f);
  peaks[150] = 0.1f;
  struct Case {
    const char* name;
    QList<std::tuple<QString, double, double>> words;
    double at;
    std::optional<double> refined;  // nullopt: the decision stands
  };
  const Case cases[] = {
      {"gap ends at 1e20 s", {{"a", 0, 1.0}, {"b", 1e20, 1e20 + 1}}, 2.5, 1.5},
      {"gap from 1e20 s", {{"a", 0, 1e20}, {"b", 2e20, 3e20}}, 1.5e20, std::nullopt},
      {"gap from -1e20 s", {{"a", -2e20, -1e20}, {"b", 2.0, 3.0}}, 1.0, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpeechMap::Entry e = mapOf(c.words);
    const SpeechMap::Decision d{SafeCut{c.at, false, std::nullopt}, false};
    const SafeCut got = SpeechMap::refine(e, d, c.at, peaks);
    EXPECT_EQ(got.time, c.refined.value_or(c.at));
  }
}

// The guard over the transcript cache.
class SpeechGuardCache : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString media;
  QUrl url;

  void SetUp() override {
    UserDefaults::standard().remove("qor.transcriber");
    media = dir.filePath("talk.mov");
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not really a movie");
    f.close();
    url = QUrl::fromLocalFile(media);
  }
  void TearDown() override { UserDefaults::standard().remove("qor.transcriber"); }

  void cache(const Transcript& t) {
    QFile f(Transcription::cacheFile(url));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(t.encoded());
  }
};

TEST_F(SpeechGuardCache, NoTranscriptNoAnswerUntilOneIsCached) {
  EXPECT_FALSE(SpeechGuard::entry(url));
  EXPECT_FALSE(SpeechGuard::isMidWord(0.5, url));
  EXPECT_FALSE(SpeechFixtures::outcome(SpeechGuard::nearestSafeCut(0.5, url, 0.75)).value.value());
  cache(Transcript{});  // no words: still no map
  EXPECT_FALSE(SpeechGuard::entry(url));
  cache(spoken({{"hello", 0.2, 1.0}}));
  EXPECT_EQ(SpeechGuard::isMidWord(0.5, url), true);
  const auto cut = SpeechFixtures::outcome(SpeechGuard::nearestSafeCut(0.5, url, 0.75));
  ASSERT_TRUE(cut.value && *cut.value);
  EXPECT_NEAR((*cut.value)->time, 0.1, 1e-9)
      << "the leading gap's midpoint (no peaks: not a media file)";
}

TEST_F(SpeechGuardCache, ANewTranscriptOrRouteRebuildsTheMap) {
  cache(spoken({{"one", 0.0, 1.0}}));
  ASSERT_EQ(SpeechGuard::entry(url)->words.size(), 1);
  // A new transcript for the same, unchanged media file.
  QThread::msleep(20);
  cache(spoken({{"one", 0.0, 1.0}, {"two", 1.5, 2.0}}));
  ASSERT_EQ(SpeechGuard::entry(url)->words.size(), 2) << "the old map was served";
  EXPECT_EQ(SpeechGuard::isMidWord(1.75, url), true);
  // The other route has no transcript of this file.
  UserDefaults::standard().setString("qor.transcriber", "whisper");
  EXPECT_FALSE(SpeechGuard::entry(url)) << "the other route's map was served";
  cache(spoken({{"whispered", 3.0, 4.0}}));
  EXPECT_EQ(SpeechGuard::entry(url)->words.first().text, "whispered");
}

}  // namespace
