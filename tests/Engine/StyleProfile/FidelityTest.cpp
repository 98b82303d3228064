// The fidelity score of a render against a reference: which dimensions are
// scored, the pacing, rhythm and structure rules at their edges, the type
// terms, which misses are listed and how the overall score is rounded, and
// the report's JSON.

#include "Engine/StyleProfile/Fidelity.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace SR = StyleReference;

// A cut video: one shot per length, back to back, every shot at `ire`.
SR::Measurements cutFilm(const QList<double>& lengths, double ire = 50) {
  SR::Measurements m;
  m.sourceName = QStringLiteral("film.mp4");
  double at = 0;
  for (double d : lengths) {
    SR::Shot s;
    s.startSeconds = at;
    s.durationSeconds = d;
    s.ire = ire;
    s.saturation = 30;
    m.shots.append(s);
    at += d;
  }
  m.durationSeconds = at;
  m.colour.meanIRE = ire;
  m.colour.meanSaturation = 30;
  SR::Pacing p;
  p.cutsPerMinute = lengths.size() > 1 ? (lengths.size() - 1) / (at / 60) : 0;
  p.shotCount = lengths.size();
  m.pacing = p;
  return m;
}

SR::BeatSync onBeat(double ratio) {
  SR::BeatSync b;
  b.onBeatRatio = ratio;
  return b;
}

// Shots cut at `cuts` (fractions of a 10 s runtime).
SR::Measurements cutAt(const QList<double>& cuts) {
  QList<double> lengths;
  double last = 0;
  for (double c : cuts) {
    lengths.append(c * 10 - last);
    last = c * 10;
  }
  lengths.append(10 - last);
  return cutFilm(lengths);
}

bool listsSentence(const FidelityReport& r, const QString& opening) {
  return std::any_of(r.worst.begin(), r.worst.end(),
                     [&](const QString& s) { return s.startsWith(opening); });
}

TEST(Fidelity, AStillReferenceIsScoredOnGradeAndWhatItHas) {
  SR::Measurements still;
  still.isStill = true;
  still.colour.meanIRE = 40;
  const SR::Measurements render = cutFilm({2, 2, 2});

  FidelityReport r = Fidelity::compare(render, still);
  EXPECT_EQ(r.applicable, QStringList{"grade"});
  EXPECT_EQ(r.pacing, 1);
  EXPECT_EQ(r.structure, 1);
  EXPECT_EQ(r.rhythm, 1);
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.overall, r.grade);

  // Sound with a tempo brings rhythm in; enough text brings type in.
  still.music.hasAudio = true;
  still.music.bpm = 120;
  still.typography.coverage = 0.05;
  r = Fidelity::compare(render, still);
  EXPECT_EQ(r.applicable, (QStringList{"grade", "rhythm", "type"}));
  // 4 % text is not enough.
  still.typography.coverage = 0.04;
  EXPECT_EQ(Fidelity::compare(render, still).applicable, (QStringList{"grade", "rhythm"}));
  // One shot is not a cut: no pacing, no structure.
  EXPECT_EQ(Fidelity::compare(render, cutFilm({5})).applicable, QStringList{"grade"});
}

TEST(Fidelity, PacingComparesShotLengthsWhateverTheirOrder) {
  const SR::Measurements reference = cutFilm({1, 2, 3, 4});
  struct Case {
    const char* name;
    SR::Measurements render;
    double pacing;
  };
  const Case cases[] = {
      {"same lengths in another order", cutFilm({4, 1, 3, 2}), 1},
      {"lengths that do not overlap", cutFilm({5, 6, 7}), 0},
      // One shot of the reference's median (the upper middle, 3 s).
      {"one shot of the median", cutFilm({3}), 1},
      // ln(3 / 1.5) off the median.
      {"one shot of half the median", cutFilm({1.5}), 1 - std::log(2.0)},
      // No shots at all: 0.05 s against 3 s.
      {"no shots", SR::Measurements{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FidelityReport r = Fidelity::compare(c.render, reference);
    EXPECT_EQ(r.applicable.first(), QStringLiteral("pacing"));
    EXPECT_DOUBLE_EQ(r.pacing, std::round(c.pacing * 1000) / 1000);
  }
}

TEST(Fidelity, TempoAgreesAtHalfAndDoubleAndFallsToZeroAQuarterOff) {
  struct Case {
    double render, reference, agreement;
  };
  const Case cases[] = {{120, 120, 1}, {60, 120, 1},  {240, 120, 1},
                        {150, 120, 0}, {96, 120, 0},  {0, 120, 0},
                        {120, 0, 0},   {-60, 120, 0}, {120 * std::sqrt(1.25), 120, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.render << " vs " << c.reference);
    EXPECT_NEAR(Fidelity::bpmAgreement(c.render, c.reference), c.agreement, 1e-12);
  }

  // The beat factor, and a render without a tempo.
  SR::Measurements reference = cutFilm({2, 2});
  reference.music.hasAudio = true;
  reference.music.bpm = 120;
  reference.music.beatSync = onBeat(0.8);
  SR::Measurements render = cutFilm({2, 2});
  render.music.bpm = 60;
  render.music.beatSync = onBeat(0.4);
  FidelityReport r = Fidelity::compare(render, reference);
  EXPECT_DOUBLE_EQ(r.rhythm, 0.6);
  EXPECT_TRUE(listsSentence(r,
                            "Rhythm: 60.00 bpm vs the reference's 120.00; 40% of cuts on the "
                            "beat vs 80%. (score 0.60)"));
  render.music.bpm.reset();
  render.music.beatSync.reset();
  r = Fidelity::compare(render, reference);
  EXPECT_EQ(r.rhythm, 0);
  EXPECT_TRUE(listsSentence(r,
                            "Rhythm: no bpm vs the reference's 120.00; 0% of cuts on the beat "
                            "vs 80%. (score 0.00)"));
}

TEST(Fidelity, StructureWeighsTheShotCountAndWhereTheCutsFall) {
  // Half the reference's count: the count term is 0, only alignment is left.
  FidelityReport r = Fidelity::compare(cutAt({0.25, 0.5, 0.75}),
                                       cutAt({0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875}));
  // Every render cut is a reference cut; three of seven reference cuts are
  // render cuts: alignment (1 + 3/7) / 2.
  EXPECT_DOUBLE_EQ(r.structure, std::round(0.5 * (1 + 3.0 / 7) / 2 * 1000) / 1000);

  // Equal counts, cuts at the same fractions of runtimes of other lengths.
  SR::Measurements longer = cutFilm({4, 8, 8});
  EXPECT_EQ(Fidelity::compare(longer, cutFilm({2, 4, 4})).structure, 1);

  // Within 0.03 of the runtime counts (inclusive); beyond it does not.
  EXPECT_EQ(Fidelity::boundaryAlignment({0.53}, {0.5}), 1);
  EXPECT_EQ(Fidelity::boundaryAlignment({0.531}, {0.5}), 0);
  EXPECT_EQ(Fidelity::boundaryAlignment({}, {}), 1);
  EXPECT_EQ(Fidelity::boundaryAlignment({}, {0.5}), 0);
  EXPECT_EQ(Fidelity::boundaryAlignment({0.5}, {}), 0);

  // A render of one shot has no cuts to align.
  r = Fidelity::compare(cutFilm({10}), cutFilm({5, 5}));
  EXPECT_EQ(r.structure, 0);
  EXPECT_TRUE(listsSentence(r,
                            "Structure: 1 shots vs the reference's 2; 0% of cuts land where "
                            "the reference's do (as a share of the runtime)."));
}

TEST(Fidelity, TheKolmogorovSmirnovDistance) {
  EXPECT_EQ(Fidelity::ksDistance({1, 2, 3}, {3, 1, 2}), 0);
  EXPECT_EQ(Fidelity::ksDistance({1, 2}, {3, 4}), 1);
  EXPECT_EQ(Fidelity::ksDistance({}, {1}), 1);
  EXPECT_EQ(Fidelity::ksDistance({1}, {}), 1);
  // Ties are read past together: {1, 2, 2, 3} against {2}: after 2 the
  // first has read 3/4, the second all.
  EXPECT_DOUBLE_EQ(Fidelity::ksDistance({1, 2, 2, 3}, {2}), 0.25);
}

TEST(Fidelity, TypeTermsAndInkColour) {
  SR::Measurements reference = cutFilm({5});
  reference.typography.coverage = 0.3;
  reference.typography.meanY = 0.8;
  reference.typography.meanLineHeight = 0.06;
  reference.typography.upperCaseRatio = 1;
  reference.typography.look = SR::TypeLook{};
  reference.typography.look->colorHex = QStringLiteral("#FFFFFF");

  // No text on the render: the coverage term and one 0.
  SR::Measurements render = cutFilm({5});
  EXPECT_DOUBLE_EQ(Fidelity::compare(render, reference).type, std::round(0.4 / 2 * 1000) / 1000);

  // The same text: every term 1, the colour term included.
  render.typography = reference.typography;
  EXPECT_EQ(Fidelity::compare(render, reference).type, 1);
  // Black ink against white: the colour term alone is 0.
  render.typography.look->colorHex = QStringLiteral("000000#");
  EXPECT_DOUBLE_EQ(Fidelity::compare(render, reference).type, 0.8);
  // Ink that does not read as a colour drops the term.
  render.typography.look->colorHex = QStringLiteral("#FFF");
  EXPECT_EQ(Fidelity::compare(render, reference).type, 1);

  EXPECT_FALSE(Fidelity::rgb(QStringLiteral("#GG0000")));
  EXPECT_FALSE(Fidelity::rgb(QStringLiteral("#+FFFFF")));
  EXPECT_FALSE(Fidelity::rgb(QStringLiteral("#0x00FF")));
  const auto ink = Fidelity::rgb(QStringLiteral("##FF8000"));
  ASSERT_TRUE(ink);
  EXPECT_EQ((*ink)[0], 1);
  EXPECT_DOUBLE_EQ((*ink)[1], 128.0 / 255);
  EXPECT_EQ((*ink)[2], 0);
}

TEST(Fidelity, WorstListsWhatFallsBelowTheMarkLowestFirst) {
  // Structure scores exactly 0.95: count 0.5 and alignment 0.9 (four of
  // five render cuts near the reference's, all five reference cuts near
  // the render's). Scored and averaged, never listed.
  const SR::Measurements reference = cutAt({0.1, 0.2, 0.3, 0.4, 0.42});
  const SR::Measurements render = cutAt({0.1, 0.2, 0.3, 0.4, 0.8});
  FidelityReport r = Fidelity::compare(render, reference);
  ASSERT_EQ(r.structure, 0.95);
  EXPECT_TRUE(r.applicable.contains(QStringLiteral("structure")));
  EXPECT_FALSE(listsSentence(r, "Structure:"));

  // Five dimensions below 0.95 give three sentences, lowest first.
  SR::Measurements ref = cutFilm({1, 1, 1, 1});
  ref.music.hasAudio = true;
  ref.music.bpm = 120;
  ref.typography.coverage = 0.5;
  SR::Measurements cut = cutFilm({2, 2}, 90);  // a brighter grade, slower, no text, no tempo
  r = Fidelity::compare(cut, ref);
  ASSERT_EQ(r.applicable, (QStringList{"pacing", "grade", "rhythm", "structure", "type"}));
  ASSERT_EQ(r.worst.size(), 3);
  EXPECT_TRUE(
      r.worst.at(0).startsWith("Pacing: median shot 2.00s vs the reference's 1.00s; "
                               "15.00 vs 45.00 cuts a minute. (score 0.00)"));
  EXPECT_TRUE(r.worst.at(1).startsWith("Rhythm: no bpm"));  // also 0: the tie keeps list order
  EXPECT_TRUE(
      r.worst.at(2).startsWith("Type: text on 0% of the render vs 50%, sitting at "
                               "0.00 vs 0.00 of frame height (0 top), 0% vs 0% caps."));
  EXPECT_TRUE(r.worst.at(2).endsWith(" (score 0.00)"));
}

TEST(Fidelity, OverallIsTheRoundedMeanOfTheUnroundedScores) {
  // A one-shot render of 1.7 s against a reference of two 2 s shots:
  // pacing 1 − ln(2 / 1.7), grade 0.7 × (1 − 1/40) + 0.3 (one IRE apart),
  // structure 0. The rounded fields' mean would round to 0.606.
  const SR::Measurements reference = cutFilm({2, 2}, 50);
  const SR::Measurements render = cutFilm({1.7}, 51);
  const FidelityReport r = Fidelity::compare(render, reference);
  ASSERT_EQ(r.applicable, (QStringList{"pacing", "grade", "structure"}));
  EXPECT_EQ(r.pacing, 0.837);
  EXPECT_EQ(r.grade, 0.982);
  EXPECT_EQ(r.structure, 0);
  EXPECT_EQ(r.overall, 0.607);
}

TEST(Fidelity, GradeFollowsTheShotsAcrossTimelinesOfOtherLengths) {
  // The reference is dark then bright; a render twice as long, bright then
  // dark, is mapped shot by shot onto the reference's timeline.
  SR::Measurements reference = cutFilm({5, 5});
  reference.shots[0].ire = 20;
  reference.shots[1].ire = 60;
  SR::Measurements render = cutFilm({10, 10});
  render.shots[0].ire = 20;
  render.shots[1].ire = 60;
  EXPECT_EQ(Fidelity::compare(render, reference).grade, 1);
  std::swap(render.shots[0].ire, render.shots[1].ire);
  EXPECT_DOUBLE_EQ(Fidelity::compare(render, reference).grade, 0.3);
  // Warmth 15 apart costs half the warmth score.
  render = reference;
  render.colour.warmth = 15;
  EXPECT_DOUBLE_EQ(Fidelity::compare(render, reference).grade, 0.85);
}

TEST(Fidelity, TheReportReadsBackAndNeedsEveryKey) {
  const FidelityReport r = Fidelity::compare(cutFilm({2, 3}), cutFilm({1, 1, 1, 1}, 70));
  const QJsonObject json = r.toJson();
  EXPECT_EQ(json.keys().size(), 8);
  EXPECT_EQ(FidelityReport::fromJson(JsonReader(json)), r);
  for (const QString& key : json.keys()) {
    SCOPED_TRACE(key.toStdString());
    QJsonObject missing = json;
    missing.remove(key);
    QString failure;
    EXPECT_FALSE(FidelityReport::fromJson(JsonReader(missing), &failure));
    EXPECT_TRUE(failure.contains(key));
  }
}

}  // namespace
