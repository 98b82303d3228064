// Shots from coarse frame measurements: the frame distance, which changes
// become boundaries and how they are named, placing cuts on their frame
// through a thumbnail source, and the pacing of the shots.

#include "Engine/StyleReference/ShotDetection.h"

#include "Platform/Media/AssetCache.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Measure::FrameMeasurement;
using StyleReference::Shot;
using StyleReference::Transition;

// A flat frame of grey level `level` (0…255) with its histograms.
FrameMeasurement flatFrame(int level, double at = 0) {
  FrameMeasurement m;
  m.timeSeconds = at;
  m.meanRed = m.meanGreen = m.meanBlue = m.meanLuma = level;
  m.ire = level / 255.0 * 100;
  QList<double> bins(16, 0.0);
  bins[std::min(level / 16, 15)] = 100;
  m.histogram = {bins, bins, bins, bins};
  return m;
}

// Frames `spacing` apart from `offset` whose neighbouring distances are
// |steps[i]|: the mean red moves by the step (its sign the direction), the
// histograms stay empty, so the mean-colour distance alone counts.
QList<FrameMeasurement> chain(const QList<double>& steps, double spacing = 0.5, double offset = 0,
                              const QList<double>& ire = {}) {
  QList<FrameMeasurement> frames;
  double red = 60;
  for (qsizetype i = 0; i <= steps.size(); ++i) {
    if (i > 0) red += steps[i - 1] * 765.0 / 6.0;
    FrameMeasurement m;
    m.timeSeconds = offset + i * spacing;
    m.meanRed = red;
    m.ire = i < ire.size() ? ire[i] : 50;
    m.saturation = 10;
    frames.append(m);
  }
  return frames;
}

TEST(ShotDetection, DistanceRunsFromEqualToOpposite) {
  EXPECT_EQ(StyleReference::distance(flatFrame(128), flatFrame(128)), 0.0);
  EXPECT_EQ(StyleReference::distance(flatFrame(0), flatFrame(255)), 1.0);
  // Histograms alone: half the luma pixels moved, colours unchanged.
  Measure::Histogram a = flatFrame(0).histogram, b = a;
  b.luma[0] = 50;
  b.luma[15] = 50;
  EXPECT_DOUBLE_EQ(StyleReference::distance(a, b), 0.6 * 0.5);
  // An empty or mismatched histogram compares as nothing changed.
  EXPECT_EQ(StyleReference::diff({}, {1, 2}), 0.0);
  EXPECT_EQ(StyleReference::diff({100, 0}, {0, 100, 0}), 0.0);
  EXPECT_DOUBLE_EQ(StyleReference::diff({100, 0}, {0, 100}), 1.0);
}

TEST(ShotDetection, FindsAndNamesBoundaries) {
  struct Case {
    const char* name;
    QList<FrameMeasurement> frames;
    QList<double> starts;
    QList<Transition> transitions;
    QList<std::optional<double>> transitionSeconds;
  };
  const auto cut = Transition::cut, dissolve = Transition::dissolve, fade = Transition::fade;
  const Case cases[] = {
      {"a change of 0.04 is never a boundary",
       chain({0, 0, 0, 0.04, 0, 0, 0}),
       {0},
       {cut},
       {std::nullopt}},
      {"0.3 in a still window is a cut",
       chain({0, 0, 0, 0.3, 0, 0, 0}),
       {0, 2.0},
       {cut, cut},
       {std::nullopt, std::nullopt}},
      {"0.3 among changes whose lower quartile is 0.1 is not",
       chain({0.1, -0.1, 0.1, -0.1, 0.1, 0.3, -0.1, 0.1, -0.1, 0.1, -0.1}),
       {0},
       {cut},
       {std::nullopt}},
      {"the first shot starts at the first sampled frame",
       chain({0, 0, 0.3, 0, 0}, 0.5, 0.25),
       {0.25, 1.75},
       {cut, cut},
       {std::nullopt, std::nullopt}},
      {"a flash 0.25 s after a cut is no shot of its own",
       chain({0, 0.3, -0.1, 0, 0, 0}, 0.25),
       {0, 0.5},
       {cut, cut},
       {std::nullopt, std::nullopt}},
      {"a dissolve keeps its first frame and its length",
       chain({0, 0, 0, 0.2, 0.3, 0.2, 0, 0, 0}),
       {0, 2.0},
       {cut, dissolve},
       {std::nullopt, 1.5}},
      {"dark on both sides is a fade, whatever the changes around",
       chain({0, 0, 0.1, 0.2, 0.1, 0, 0}, 0.5, 0, {50, 40, 5, 3, 5, 40, 50, 50}),
       {0, 1.5},
       {cut, fade},
       {std::nullopt, std::nullopt}},
      {"bright on both sides too",
       chain({0, 0, 0, 0.3, 0, 0}, 0.5, 0, {50, 50, 96, 95, 97, 50, 50}),
       {0, 2.0},
       {cut, fade},
       {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double total = c.frames.last().timeSeconds + 0.5;
    const QList<Shot> shots = StyleReference::detectShots(c.frames, total);
    ASSERT_EQ(shots.size(), c.starts.size());
    for (qsizetype i = 0; i < shots.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(shots[i].startSeconds, c.starts[i]);
      const double end = i + 1 < shots.size() ? c.starts[i + 1] : total;
      EXPECT_DOUBLE_EQ(shots[i].durationSeconds, end - c.starts[i]);
      EXPECT_EQ(shots[i].transition, c.transitions[i]);
      EXPECT_EQ(shots[i].transitionSeconds, c.transitionSeconds[i]);
      EXPECT_FALSE(shots[i].frameExact.has_value());
    }
  }
}

TEST(ShotDetection, ShotsOfFewFramesAndOutOfRangeBoundaries) {
  EXPECT_TRUE(StyleReference::detectShots({}, 10).isEmpty());
  FrameMeasurement one = flatFrame(100, 3.0);
  one.saturation = 12;
  const QList<Shot> single = StyleReference::detectShots({one}, 10);
  ASSERT_EQ(single.size(), 1);
  EXPECT_EQ(single[0].startSeconds, 0);
  EXPECT_EQ(single[0].durationSeconds, 10);
  EXPECT_DOUBLE_EQ(single[0].ire, one.ire);
  EXPECT_EQ(single[0].saturation, 12);
  // Means of the shot's frames.
  const QList<Shot> two =
      StyleReference::detectShots(chain({0, 0, 0.3, 0, 0}, 0.5, 0, {10, 20, 30, 70, 80, 90}), 3);
  ASSERT_EQ(two.size(), 2);
  EXPECT_DOUBLE_EQ(two[0].ire, 20);
  EXPECT_DOUBLE_EQ(two[1].ire, 80);

  const QList<FrameMeasurement> frames = chain({0.3, 0.3, 0.3});
  const QList<double> changes{0.3, 0.3, 0.3};
  for (int b : {-1, 0, 4, 99})
    EXPECT_EQ(StyleReference::classify(b, changes, frames), Transition::cut);
  EXPECT_EQ(StyleReference::classify(2, {0.3}, frames), Transition::cut);  // the list is short
  EXPECT_EQ(StyleReference::classify(2, changes, frames), Transition::dissolve);
}

TEST(ShotDetection, SharpestChangeTakesTheFirstLargest) {
  EXPECT_FALSE(StyleReference::sharpestChange(chain({0.5})).has_value());
  EXPECT_FALSE(StyleReference::sharpestChange(chain({0.04, 0.01, 0.03})).has_value());
  EXPECT_EQ(StyleReference::sharpestChange(chain({0.1, 0.4, 0.2})), 2);
  EXPECT_EQ(StyleReference::sharpestChange(chain({0.3, -0.3, 0.3})), 1);
  EXPECT_EQ(StyleReference::sharpestChange(chain({0, 0, 2.0, -2.0})),
            3);  // capped at 1: the earlier
}

// A file whose pictures change at the times `cuts` (each shot its own
// level), read on a grid of `rate` pictures a second. Records the times asked.
struct GridSource {
  explicit GridSource(QList<double> cutTimes = {}, double pictureRate = 30)
      : cuts(std::move(cutTimes)), rate(pictureRate) {}
  QList<double> cuts;
  double rate;
  QList<double> asked;

  std::optional<FrameMeasurement> operator()(double seconds) {
    asked.append(seconds);
    const double shown = std::floor(seconds * rate + 1e-9) / rate;
    const auto shot = std::upper_bound(cuts.begin(), cuts.end(), shown + 1e-9) - cuts.begin();
    return flatFrame(shot % 2 ? 200 : 20, shown);
  }
};

TEST(ShotDetection, RefinementStepsOnTheNominalGrid) {
  EXPECT_EQ(StyleReference::refinementRate(0), 30);
  EXPECT_EQ(StyleReference::refinementRate(1), 30);
  EXPECT_EQ(StyleReference::refinementRate(std::nan("")), 30);
  EXPECT_EQ(StyleReference::refinementRate(25), 25);
  EXPECT_EQ(StyleReference::refinementRate(240), 120);
  for (double nominal : {0.0, 240.0}) {
    SCOPED_TRACE(nominal);
    const double fps = StyleReference::refinementRate(nominal);
    GridSource file{{2.1}, nominal > 0 ? nominal : 30};
    const std::optional<double> cut = StyleReference::refineCut(
        2.0, [&](double s) { return file(s); }, fps);
    ASSERT_TRUE(cut.has_value());
    EXPECT_NEAR(*cut, 2.1, 0.5 / fps + 1e-9);
    const double step = 1 / fps;
    EXPECT_NEAR(file.asked.first(), std::floor(1.5 / step) * step + step / 2, 1e-9);
    for (qsizetype i = 1; i < file.asked.size(); ++i)
      ASSERT_NEAR(file.asked[i] - file.asked[i - 1], step, 1e-9);
    EXPECT_LE(file.asked.last(), 2.5 + step / 2 + 1e-9);
  }
  // Near the start the window begins at 0; nothing decodes: no time.
  GridSource early{{0.2}};
  EXPECT_NEAR(*StyleReference::refineCut(
                  0.1, [&](double s) { return early(s); }, 30),
              0.2, 1e-9);
  EXPECT_NEAR(early.asked.first(), 1 / 60.0, 1e-12);
  EXPECT_FALSE(StyleReference::refineCut(
      2.0, [](double) { return std::optional<FrameMeasurement>(); }, 30));
}

TEST(ShotDetection, RefinesTheFirst150HardCutsInsideTheirNeighbours) {
  // 201 shots of 2 s; the pictures really change 0.1 s after each coarse start.
  QList<Shot> coarse;
  GridSource file;
  for (int i = 0; i <= 200; ++i) {
    Shot s;
    s.startSeconds = i * 2.0;
    s.durationSeconds = 2.0;
    coarse.append(s);
    if (i > 0) file.cuts.append(i * 2.0 + 0.1);
  }
  coarse[5].transition = Transition::dissolve;  // left alone, and not counted
  const QList<Shot> refined = StyleReference::refine(
      coarse, [&](double s) { return file(s); }, 30, 402.0);
  ASSERT_EQ(refined.size(), coarse.size());
  EXPECT_EQ(refined[0].startSeconds, 0);
  EXPECT_FALSE(refined[0].frameExact.has_value());
  EXPECT_EQ(refined[5].startSeconds, 10.0);
  EXPECT_FALSE(refined[5].frameExact.has_value());
  for (int i = 1; i <= 200; ++i) {
    SCOPED_TRACE(i);
    if (i == 5) continue;
    if (i <= 151) {
      EXPECT_EQ(refined[i].frameExact, true);
      EXPECT_NEAR(refined[i].startSeconds, i * 2.0 + 0.1, 1e-9);
    } else {
      EXPECT_FALSE(refined[i].frameExact.has_value());
      EXPECT_EQ(refined[i].startSeconds, i * 2.0);
    }
    EXPECT_NEAR(refined[i - 1].durationSeconds,
                refined[i].startSeconds - refined[i - 1].startSeconds, 1e-9);
  }
  EXPECT_NEAR(refined.last().durationSeconds, 2.0, 1e-9);
}

TEST(ShotDetection, RefinedCutsStayAFrameInsideTheirNeighbours) {
  auto shotAt = [](double start) {
    Shot s;
    s.startSeconds = start;
    return s;
  };
  // The change lies before the previous shot's start: clamped one frame after it.
  GridSource early{{0.35}};
  const QList<Shot> clamped = StyleReference::refine(
      {shotAt(0.4), shotAt(0.8), shotAt(1.6)}, [&](double s) { return early(s); }, 30, 3);
  EXPECT_NEAR(clamped[1].startSeconds, 0.4 + 1 / 30.0, 1e-9);
  EXPECT_EQ(clamped[1].frameExact, true);
  EXPECT_FALSE(clamped[2].frameExact.has_value());  // no change near it
  EXPECT_EQ(clamped[2].startSeconds, 1.6);
  // No room between the neighbours: the coarse time stays.
  GridSource tight{{0.04}};
  const QList<Shot> kept = StyleReference::refine(
      {shotAt(0), shotAt(0.03), shotAt(0.05)}, [&](double s) { return tight(s); }, 30, 1);
  EXPECT_EQ(kept[1].startSeconds, 0.03);
  EXPECT_FALSE(kept[1].frameExact.has_value());
  EXPECT_NEAR(kept[1].durationSeconds, kept[2].startSeconds - 0.03, 1e-12);
}

// A file that cannot be read keeps every coarse time; the durations still
// follow the starts.
TEST(ShotDetection, RefinementOfAnUnreadableFileKeepsTheCoarseCuts) {
  QList<Shot> coarse(3);
  for (qsizetype i = 0; i < coarse.size(); ++i) {
    coarse[i].startSeconds = i * 2.0;
    coarse[i].durationSeconds = 0.5;
  }
  for (const MediaAssetPtr& asset :
       {MediaAssetPtr(),
        AssetCache::asset(QUrl::fromLocalFile(QStringLiteral("/nowhere/ref.mp4")))}) {
    const QList<Shot> refined = StyleReference::refine(coarse, asset, 7.0);
    ASSERT_EQ(refined.size(), 3);
    for (qsizetype i = 0; i < refined.size(); ++i) {
      EXPECT_EQ(refined[i].startSeconds, i * 2.0);
      EXPECT_FALSE(refined[i].frameExact.has_value());
    }
    EXPECT_EQ(refined[0].durationSeconds, 2.0);
    EXPECT_EQ(refined[2].durationSeconds, 3.0);
  }
}

// The pass's thumbnails around a change that may be a cut: 25 pictures a
// second, dark up to the cut at 4 s and light after it; the coarse frames
// every half second.
TEST(ShotDetection, CutWindowsAnswerOnlyWhereThePassKeptEveryPicture) {
  constexpr double kFps = 25;
  struct Case {
    const char* name;
    double gapAt;  // the picture here comes after a seek (< 0: none)
    double coarseChange;
    QList<std::pair<double, bool>> asked;  // a time, and whether the kept pictures answer it
  };
  const QList<Case> cases{
      {"every picture", -1, 0.6, {{3.5, true}, {3.98, true}, {4.02, true}, {4.5, true}}},
      // A change too small to be a boundary keeps nothing.
      {"no boundary", -1, 0.04, {{3.98, false}, {4.02, false}}},
      // Pictures may be missing before 3.8: the one at 3.76 cannot tell what
      // shows until then, while the pictures on each side still answer.
      {"a seek inside", 3.8, 0.6, {{3.74, true}, {3.78, false}, {3.79, false}, {3.82, true}}},
      // Outside the window and two frames nothing is kept.
      {"outside", -1, 0.6, {{2.5, false}, {5.2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleReference::CutWindows windows(kFps);
    for (int k = 0; k < int(7 * kFps); ++k) {
      const double at = k / kFps;
      QImage picture(96, 54, QImage::Format_RGBA8888);
      picture.fill(at < 4.0 - 1e-9 ? QColor(20, 20, 20) : QColor(230, 230, 230));
      windows.picture(at, picture, std::abs(at - c.gapAt) > 1e-9 && k > 0);
      // A coarse frame every 12 pictures, its change large only at the cut.
      if (k % 12 == 4) windows.coarse(at, k == 100 ? c.coarseChange : 0);
    }
    for (const auto& [at, answers] : c.asked) {
      SCOPED_TRACE(at);
      const std::optional<FrameMeasurement> shown = windows.shown(at);
      ASSERT_EQ(shown.has_value(), answers);
      if (!shown) continue;
      // The latest picture at or before the time, at its own time.
      EXPECT_NEAR(shown->timeSeconds, std::floor(at * kFps + 1e-9) / kFps, 1e-9);
      EXPECT_EQ(shown->meanLuma > 128, at >= 4.0);
    }
  }
}

TEST(ShotDetection, PacingOfTheShots) {
  auto shots = [](const QList<double>& durations, const QList<Transition>& transitions = {},
                  const QList<std::optional<double>>& lengths = {}) {
    QList<Shot> out;
    double at = 0;
    for (qsizetype i = 0; i < durations.size(); ++i) {
      Shot s;
      s.startSeconds = at;
      s.durationSeconds = durations[i];
      if (i < transitions.size()) s.transition = transitions[i];
      if (i < lengths.size()) s.transitionSeconds = lengths[i];
      out.append(s);
      at += durations[i];
    }
    return out;
  };
  EXPECT_FALSE(StyleReference::pacing({}, 10));
  EXPECT_FALSE(StyleReference::pacing(shots({5}), 0));

  const auto one = StyleReference::pacing(shots({12}), 12);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->shotCount, 1);
  EXPECT_EQ(one->cutsPerMinute, 0);
  EXPECT_EQ(one->hardCutRatio, 1);
  EXPECT_EQ(one->dissolveCount, 0);
  EXPECT_EQ(one->fadeCount, 0);
  EXPECT_TRUE(one->isMetronomic);
  EXPECT_FALSE(one->meanDissolveSeconds);

  const auto uneven = StyleReference::pacing(shots({1, 1, 1, 1, 10}), 14);
  ASSERT_TRUE(uneven);
  EXPECT_EQ(uneven->medianShotSeconds, 1);
  EXPECT_EQ(uneven->p90ShotSeconds, 10);
  EXPECT_EQ(uneven->shortestShotSeconds, 1);
  EXPECT_EQ(uneven->longestShotSeconds, 10);
  EXPECT_FALSE(uneven->isMetronomic);
  EXPECT_DOUBLE_EQ(uneven->cutsPerMinute, 4 / (14 / 60.0));

  // A dissolve into the first shot counts nowhere; the others are counted,
  // the hard-cut share cut to 5 decimals and the dissolves' mean to 0.1 s.
  const auto d = Transition::dissolve, f = Transition::fade, c = Transition::cut;
  const auto mixed = StyleReference::pacing(
      shots({2, 2, 2, 2, 2, 2, 2}, {d, c, d, f, c, d, c}, {1.0, {}, 0.5, {}, {}, 1.0, {}}), 14);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->dissolveCount, 2);
  EXPECT_EQ(mixed->fadeCount, 1);
  EXPECT_EQ(mixed->hardCutRatio, 0.5);
  EXPECT_EQ(mixed->meanDissolveSeconds, 0.8);  // 0.75, halves away from zero
  EXPECT_TRUE(mixed->isMetronomic);
  const auto third = StyleReference::pacing(shots({2, 2, 2, 2}, {c, d, c, c}), 8);
  EXPECT_EQ(third->hardCutRatio, 0.66667);
  EXPECT_FALSE(third->meanDissolveSeconds);  // its dissolve has no length

  EXPECT_EQ(StyleReference::percentile({}, 0.5), 0);
  EXPECT_EQ(StyleReference::percentile({1, 2, 3, 4}, 0.5), 3);  // index 1.5 rounds to 2
  EXPECT_EQ(StyleReference::percentile({1, 2, 3}, 7), 3);
}

}  // namespace
