#include "Engine/Composition/AudioGain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CompositionBuilder;

namespace {

MediaTimeRange range(double start, double duration) {
  return {MediaTime::fromSeconds(start), MediaTime::fromSeconds(duration)};
}

struct Ramp {
  double from, to;
  int64_t start, length;  // ticks of 600
};

struct Settings {
  Settings(double volume = 1, double gainDb = 0, double fadeIn = 0, double fadeOut = 0,
           std::optional<QList<GainPoint>> gain = std::nullopt)
      : volume(volume), gainDb(gainDb), fadeIn(fadeIn), fadeOut(fadeOut), gain(std::move(gain)) {}
  double volume, gainDb, fadeIn, fadeOut;
  std::optional<QList<GainPoint>> gain;
};

QList<VolumeRamp> rampsOf(const Settings& s, const MediaTimeRange& r) {
  AudioMixInputParameters params(1);
  RampLedger ledger;
  applyGain(&params, ledger, s.volume, s.gainDb, s.fadeIn, s.fadeOut, s.gain, r, 600);
  return params.ramps();
}

void expectRamps(const QList<VolumeRamp>& got, const std::vector<Ramp>& want) {
  ASSERT_EQ(size_t(got.size()), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(got[int(i)].startVolume, float(want[i].from));
    EXPECT_FLOAT_EQ(got[int(i)].endVolume, float(want[i].to));
    EXPECT_EQ(got[int(i)].range.start.convertScale(600).value, want[i].start);
    EXPECT_EQ(got[int(i)].range.duration.convertScale(600).value, want[i].length);
  }
}

GainPoint point(double t, double level, const QString& curve = "linear") {
  return {t, level, curve};
}

}  // namespace

TEST(ApplyGain, SettingsBecomeRamps) {
  const double g6 = 1.9952623149688795;
  const double ease[] = {0,          0.04296875, 0.15625,    0.31640625, 0.5,
                         0.68359375, 0.84375,    0.95703125, 1};
  std::vector<Ramp> sCurve;
  for (int k = 0; k < 8; ++k) sCurve.push_back({ease[k], ease[k + 1], k * 600, 600});
  struct Case {
    const char* name;
    Settings settings;
    MediaTimeRange range;
    std::vector<Ramp> ramps;
  };
  const Case cases[] = {
      {"plain clip: one flat ramp at the volume", {0.8}, range(1, 4), {{0.8, 0.8, 600, 2400}}},
      {"gain 6 dB", {0.5, 6}, range(0, 2), {{0.5 * g6, 0.5 * g6, 0, 1200}}},
      {"gain 80 dB acts as 40", {1, 80}, range(0, 2), {{100, 100, 0, 1200}}},
      {"gain -100 dB acts as -60", {1, -100}, range(0, 2), {{0.001, 0.001, 0, 1200}}},
      {"gain NaN acts as -60", {1, std::nan("")}, range(0, 2), {{0.001, 0.001, 0, 1200}}},
      {"1 s fade-in on 10 s", {0.5, 0, 1}, range(0, 10), {{0, 0.5, 0, 600}, {0.5, 0.5, 600, 5400}}},
      {"8 s fade-in on 10 s acts as 5 s",
       {1, 0, 8},
       range(0, 10),
       {{0, 1, 0, 3000}, {1, 1, 3000, 3000}}},
      {"fade-out", {1, 0, 0, 2}, range(0, 10), {{1, 1, 0, 4800}, {1, 0, 4800, 1200}}},
      {"negative fade acts as none", {1, 0, -3}, range(0, 10), {{1, 1, 0, 6000}}},
      {"fade of 0.01 s acts as none", {1, 0, 0.01}, range(0, 10), {{1, 1, 0, 6000}}},
      {"one point: its clamped level everywhere, volume ignored",
       {0.3, 0, 0, 0, QList<GainPoint>{point(7, 2.0)}},
       range(0, 10),
       {{1.5, 1.5, 0, 4200}, {1.5, 1.5, 4200, 1800}}},
      {"point past the clip acts at its end",
       {1, 0, 0, 0, QList<GainPoint>{point(0, 0.5), point(30, 1)}},
       range(0, 10),
       {{0.5, 1, 0, 6000}}},
      {"sCurve: 8 equal ramps along u²(3−2u)",
       {1, 0, 0, 0, QList<GainPoint>{point(0, 0, "sCurve"), point(8, 1)}},
       range(0, 8),
       sCurve},
      {"hold: level stays until 5 ms before the next point",
       {1, 0, 0, 0, QList<GainPoint>{point(0, 0.2, "hold"), point(4, 1)}},
       range(0, 4),
       {{0.2, 0.2, 0, 2397}, {0.2, 1, 2397, 3}}},
      {"points closer than 0.0001 s: the later level between them",
       {1, 0, 0, 0, QList<GainPoint>{point(1, 0.2), point(1.00005, 0.9)}},
       range(0, 2),
       {{0.2, 0.2, 0, 600}, {0.9, 0.9, 600, 600}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRamps(rampsOf(c.settings, c.range), c.ramps);
  }
}

TEST(ApplyGain, DenseEnvelopesAreThinnedTo64Ramps) {
  QList<GainPoint> points;
  for (int i = 0; i <= 10; ++i) points.append(point(i, i % 2 ? 1.0 : 0.2, "sCurve"));
  const auto ramps = rampsOf({1, 0, 0, 0, points}, range(0, 10));
  ASSERT_EQ(ramps.size(), 64);
  EXPECT_EQ(ramps.first().range.start.value, 0);
  EXPECT_EQ(ramps.last().range.end().convertScale(600).value, 6000);
  for (int i = 1; i < ramps.size(); ++i) EXPECT_EQ(ramps[i].range.start, ramps[i - 1].range.end());
}

TEST(ApplyGain, LedgerKeepsLaterClipsFromStartingBeforeTheLastRamp) {
  AudioMixInputParameters params(1), other(1);
  RampLedger ledger;
  applyGain(&params, ledger, 1, 0, 0, 0, std::nullopt, range(0, 5), 600);
  EXPECT_EQ(ledger.highWater.value(&params), 3000);
  // Starts at 4 s with a 1 s fade-in: the first pair (4..5 s) lies before the
  // high water and is dropped; the rest keeps the volumes of its own cut times.
  applyGain(&params, ledger, 1, 0, 1, 0, std::nullopt, range(4, 2), 600);
  expectRamps(params.ramps(), {{1, 1, 0, 3000}, {1, 1, 3000, 600}});
  EXPECT_EQ(ledger.highWater.value(&params), 3600);
  // Another parameters object on the same track is independent.
  applyGain(&other, ledger, 1, 0, 0, 0, std::nullopt, range(4, 2), 600);
  expectRamps(other.ramps(), {{1, 1, 2400, 1200}});
  // Too short: nothing set, ledger untouched.
  applyGain(&params, ledger, 1, 0, 0, 0, std::nullopt, range(10, 0.01), 600);
  EXPECT_EQ(params.ramps().size(), 2);
  EXPECT_EQ(ledger.highWater.value(&params), 3600);
  applyGain(nullptr, ledger, 1, 0, 0, 0, std::nullopt, range(0, 5), 600);  // no parameters: no-op
}

TEST(MakeAudioMix, RemakesRampsFromTheAssignments) {
  Composition comp;
  auto track = comp.addTrack(MediaType::audio);
  ProjectState state;
  VideoClip v;
  v.volume = 0.5;
  AudioClip a;
  a.gainDb = 6;
  state.clips.append(v);
  state.audio.append(a);

  EXPECT_EQ(makeAudioMix(state, {}, comp), nullptr);
  EXPECT_EQ(makeAudioMix(state, {{track->trackID() + 7, {{v.id, 0, 2}}}}, comp), nullptr);

  const QList<AudioAssignment> assignments = {
      {track->trackID(), {{v.id, 0, 2}, {QUuid::createUuid(), 2, 1}, {a.id, 3, 1}}}};
  const auto mix = makeAudioMix(state, assignments, comp);
  ASSERT_NE(mix, nullptr);
  ASSERT_EQ(mix->inputParameters.size(), 1);
  expectRamps(mix->inputParameters.first()->ramps(),
              {{0.5, 0.5, 0, 1200}, {1.9952623149688795, 1.9952623149688795, 1800, 600}});

  // An entry whose owner left the document sets nothing, but its track still joins.
  const auto orphan =
      makeAudioMix(state, {{track->trackID(), {{QUuid::createUuid(), 0, 2}}}}, comp);
  ASSERT_NE(orphan, nullptr);
  EXPECT_TRUE(orphan->inputParameters.first()->ramps().isEmpty());
}
