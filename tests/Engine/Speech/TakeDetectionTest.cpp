// Repeated takes: candidates, greedy grouping inside the neighbourhood,
// scoring and the recommendation.

#include "Engine/Speech/SpeechMap.h"
#include "Engine/Speech/TakeDetection.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace {

// Appends `line` word by word from `start`: 0.4 s words, 0.1 s apart.
// Returns the end of the last word.
double say(Transcript& t, const QString& line, double start) {
  const QStringList words = line.split(' ');
  double end = start;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const double s = start + double(i) * 0.5;
    end = s + 0.4;
    t.words.append(TranscriptWord{words[i], s, end, {}});
  }
  return end;
}

QList<TakeDetection::Group> groupsOf(const Transcript& t) {
  return TakeDetection::groups(t, *SpeechMap::build(t), 0.6, 90);
}

TEST(TakeDetection, TokensDropFillersAndSingleCharacters) {
  EXPECT_EQ(TakeDetection::tokens("Um, I'd say the café's new-ish."),
            (QSet<QString>{"say", "the", "café", "new", "ish"}));
  // Three qualifying tokens never make a candidate; four do.
  Transcript three;
  say(three, "Uh we shipped it.", 0);
  say(three, "Uh we shipped it.", 5);
  EXPECT_TRUE(groupsOf(three).isEmpty());
  Transcript four;
  say(four, "We shipped it today.", 0);
  say(four, "We shipped it today.", 5);
  EXPECT_EQ(groupsOf(four).size(), 1);
}

TEST(TakeDetection, GroupsRepeatsInsideTheNeighbourhoodOnly) {
  const QString line = "We shipped the new build today.";
  struct Case {
    const char* name;
    double gap;  // later start minus earlier end
    bool grouped;
  };
  const Case cases[] = {{"90.0 s apart", 90.0, true}, {"90.5 s apart", 90.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transcript t;
    const double end = say(t, line, 0);
    say(t, line, end + c.gap);
    EXPECT_EQ(groupsOf(t).size(), c.grouped ? 1 : 0);
  }
  // Different lines in between are not pulled in; a member joins through
  // the seed only.
  Transcript t;
  double at = say(t, line, 0) + 1;
  at = say(t, "Completely different words about lunch.", at) + 1;
  say(t, line, at);
  const auto groups = groupsOf(t);
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].takes.size(), 2);
  EXPECT_EQ(groups[0].takes[1].start, at);
}

TEST(TakeDetection, ScoresAndRecommendsOnePerGroup) {
  // Equal takes: the later one scores 0.05 more and wins.
  Transcript equal;
  say(equal, "We shipped the new build today.", 0);
  say(equal, "We shipped the new build today.", 10);
  const auto eq = groupsOf(equal);
  ASSERT_EQ(eq.size(), 1);
  EXPECT_EQ(eq[0].takes[0].score, 11.5);
  EXPECT_EQ(eq[0].takes[1].score, 11.55);
  EXPECT_FALSE(eq[0].takes[0].recommended);
  EXPECT_TRUE(eq[0].takes[1].recommended);

  // One filler at position 0 with the typical duration (the upper of two
  // middle durations): 10 − 2 + 1.5 = 9.5; the clean retake wins.
  Transcript filler;
  say(filler, "Um, we shipped the new build today.", 0);
  say(filler, "We shipped the new build today", 10);
  const auto f = groupsOf(filler);
  ASSERT_EQ(f.size(), 1);
  const TakeDetection::Take& first = f[0].takes[0];
  EXPECT_EQ(first.fillers, 1);
  EXPECT_TRUE(first.endsCleanly);
  EXPECT_EQ(first.score, 9.5);
  const TakeDetection::Take& second = f[0].takes[1];
  EXPECT_FALSE(second.endsCleanly);
  // 0.05 + 10 − 2 − 2 × 0.5 / 3.4, to two decimals.
  EXPECT_EQ(second.score, 7.76);
  EXPECT_TRUE(first.recommended);
}

TEST(TakeDetection, NoCachedTranscriptGivesNoGroups) {
  QTemporaryDir dir;
  EXPECT_TRUE(TakeDetection::groups(QUrl::fromLocalFile(dir.filePath("none.mov"))).isEmpty());
}

}  // namespace
