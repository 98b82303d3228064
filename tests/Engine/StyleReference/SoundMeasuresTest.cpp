// The soundtrack measures: cuts against a beat grid, the arc in words, the
// music character of generated sound, speech over music, cut swells and
// hits, and the file-level measures on generated files.

#include "Engine/StyleReference/SoundMeasures.h"

#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <numbers>

namespace {

using StyleReference::Shot;

QList<Shot> shotsAt(const QList<double>& starts) {
  QList<Shot> shots;
  for (double s : starts) {
    Shot shot;
    shot.startSeconds = s;
    shots.append(shot);
  }
  return shots;
}

BeatGrid::Analysis grid120() {
  BeatGrid::Analysis a;
  a.bpm = 120;
  a.beatSec = 0.5;
  a.barSec = 2;
  a.firstDownbeatSec = 0.25;
  a.durationSec = 60;
  return a;
}

// 16 kHz mono: a 1 ms-decaying click every `period` seconds over a quiet
// bed, `seconds` long.
std::vector<float> clicks(double seconds, double period, double hz = 1000) {
  std::vector<float> s(size_t(seconds * StyleReference::kSoundRate), 0.0f);
  for (double t = 0; t < seconds; t += period) {
    const size_t at = size_t(t * StyleReference::kSoundRate);
    for (size_t i = 0; i < 480 && at + i < s.size(); ++i)
      s[at + i] =
          float(0.8 * std::exp(-double(i) / 80) *
                std::sin(2 * std::numbers::pi * hz * double(i) / StyleReference::kSoundRate));
  }
  return s;
}

std::vector<float> tone(double seconds, double hz, const std::function<double(double)>& level) {
  std::vector<float> s(size_t(seconds * StyleReference::kSoundRate));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / StyleReference::kSoundRate;
    s[i] = float(level(t) * std::sin(2 * std::numbers::pi * hz * t));
  }
  return s;
}

}  // namespace

TEST(SoundMeasuresTest, CutsOnTheBeatLockAndCountBeatsBetweenThem) {
  // Cuts every two beats, on the beat.
  const auto locked = StyleReference::beatSync(shotsAt({0, 1.25, 2.25, 3.25, 4.25}), grid120());
  ASSERT_TRUE(locked);
  EXPECT_DOUBLE_EQ(locked->onBeatRatio, 1);
  EXPECT_TRUE(locked->isLocked);
  EXPECT_EQ(locked->beatsPerCut, 2.0);
  EXPECT_DOUBLE_EQ(locked->medianOffsetSeconds, 0);
  // Half a beat off every time: never on the beat, offsets of 0.25 s.
  const auto off = StyleReference::beatSync(shotsAt({0, 1.5, 2.5, 3.5}), grid120());
  ASSERT_TRUE(off);
  EXPECT_DOUBLE_EQ(off->onBeatRatio, 0);
  EXPECT_FALSE(off->isLocked);
  EXPECT_FALSE(off->beatsPerCut.has_value());
  EXPECT_DOUBLE_EQ(off->medianOffsetSeconds, 0.25);
  // Within an eighth of a beat (0.0625 s) counts; two of three is 0.667.
  const auto two = StyleReference::beatSync(shotsAt({0, 1.31, 2.3, 3.5}), grid120());
  ASSERT_TRUE(two);
  EXPECT_DOUBLE_EQ(two->onBeatRatio, 0.667);
  EXPECT_TRUE(two->isLocked);
  // Fewer than three cuts: nothing to say.
  EXPECT_FALSE(StyleReference::beatSync(shotsAt({0, 1.25, 2.25}), grid120()).has_value());
}

TEST(SoundMeasuresTest, TheArcInWords) {
  struct Case {
    QList<double> arc;
    QString shape;
  };
  const QList<Case> cases{
      {{1, 1, 1}, "steady"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "steady"},
      {{0.9, 1, 0.95, 0.9, 0.85, 0.9, 0.95, 1}, "steady throughout"},
      {{0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.9, 1}, "builds through"},
      {{1, 0.9, 0.7, 0.6, 0.5, 0.4, 0.3, 0.3}, "opens big, settles"},
      {{0.5, 0.5, 0.7, 1, 0.6, 0.5, 0.5, 0.5}, "peaks mid-way"},
      {{1, 0.5, 0.4, 0.5, 0.6, 0.5, 0.9, 0.9}, "rises and falls"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StyleReference::arcShape(c.arc), c.shape) << c.shape.toStdString();
}

TEST(SoundMeasuresTest, TheCharacterOfGeneratedSound) {
  const StyleReference::SoundClasses none;
  const auto bass =
      StyleReference::summariseSound(tone(8, 100, [](double) { return 0.5; }), {}, none);
  EXPECT_GT(bass.music.bassWeight, 0.8);
  EXPECT_LT(bass.music.brightness, 0.05);
  EXPECT_EQ(bass.music.arcShape, "steady throughout");
  EXPECT_LT(bass.music.dynamicRangeDB, 1);
  EXPECT_EQ(bass.music.hasVoiceover, false);
  EXPECT_FALSE(bass.music.hasSinging.has_value());
  EXPECT_FALSE(bass.transitions.has_value());

  const auto bright =
      StyleReference::summariseSound(tone(8, 6000, [](double) { return 0.5; }), {}, none);
  EXPECT_GT(bright.music.brightness, 0.8);
  EXPECT_LT(bright.music.bassWeight, 0.05);

  const auto rising = StyleReference::summariseSound(
      tone(16, 440, [](double t) { return 0.05 + t / 20; }), {}, none);
  ASSERT_EQ(rising.music.energyArc.size(), 8);
  EXPECT_DOUBLE_EQ(rising.music.energyArc.last(), 1);
  EXPECT_EQ(rising.music.arcShape, "builds through");

  // A click every half second: two onsets a second.
  const auto beat = StyleReference::summariseSound(clicks(20, 0.5), {}, none);
  EXPECT_NEAR(beat.music.onsetsPerSecond, 2, 0.1);
  EXPECT_GT(beat.music.dynamicRangeDB, 20);
}

TEST(SoundMeasuresTest, SwellsIntoCutsAndHitsOnThem) {
  // Quiet bed; a one-second rise into each cut at 4, 8, 12 s, then a
  // click on the cut.
  std::vector<float> s = tone(16, 300, [](double t) {
    const double into = std::fmod(t, 4.0);
    return into > 3 ? 0.01 + 0.5 * (into - 3) : 0.01;
  });
  const std::vector<float> hit = clicks(16, 4, 2000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = float(std::clamp(double(s[i]) + hit[i], -1.0, 1.0));
  const StyleReference::SoundClasses none;
  const auto summary = StyleReference::summariseSound(s, shotsAt({0, 4, 8, 12}), none);
  ASSERT_TRUE(summary.transitions.has_value());
  EXPECT_DOUBLE_EQ(summary.transitions->swellRatio, 1);
  ASSERT_TRUE(summary.transitions->medianSwellSeconds.has_value());
  EXPECT_NEAR(*summary.transitions->medianSwellSeconds, 1, 0.2);
  // The cut lands on the top of the swell, so a click adds little; a cut
  // after silence is a hit.
  std::vector<float> quiet = tone(16, 300, [](double) { return 0.005; });
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] += hit[i];
  const auto hits = StyleReference::summariseSound(quiet, shotsAt({0, 4, 8, 12}), none);
  ASSERT_TRUE(hits.transitions.has_value());
  EXPECT_DOUBLE_EQ(hits.transitions->hitRatio, 1);
  EXPECT_DOUBLE_EQ(hits.transitions->swellRatio, 0);
  EXPECT_FALSE(hits.transitions->medianSwellSeconds.has_value());
  // Two shots: no cut sounds.
  EXPECT_FALSE(StyleReference::summariseSound(quiet, shotsAt({0, 4}), none).transitions);
}

TEST(SoundMeasuresTest, VoiceOverIsSpeechHeardOverMusic) {
  const auto window = [](double speech, double music) {
    return SoundClassification{0, 1.5, {{"speech", speech}, {"music", music}, {"silence", 0}}};
  };
  struct Case {
    const char* name;
    QList<SoundClassification> windows;
    bool voiceOver;
  };
  const QList<Case> cases{
      {"music with speech", QList<SoundClassification>(10, window(0.8, 0.7)), true},
      {"speech without music", QList<SoundClassification>(10, window(0.9, 0.1)), false},
      {"music alone", QList<SoundClassification>(10, window(0.1, 0.9)), false},
      {"two windows only", QList<SoundClassification>(2, window(0.8, 0.8)), false},
  };
  for (const Case& c : cases) {
    StyleReference::SoundClasses classes;
    for (const SoundClassification& w : c.windows) classes.add(w);
    EXPECT_EQ(classes.hasVoiceover(), c.voiceOver) << c.name;
    EXPECT_EQ(classes.windows, c.windows.size());
  }
  StyleReference::SoundClasses mixed;
  for (int i = 0; i < 40; ++i) mixed.add(window(0.1, 0.9));
  for (int i = 0; i < 3; ++i) mixed.add(window(0.9, 0.9));
  EXPECT_FALSE(mixed.hasVoiceover()) << "3 of 43 music windows is under a tenth";
  EXPECT_NEAR(mixed.totals.value("music"), 43 * 0.9, 1e-9);
}

TEST(SoundMeasuresTest, FilesWithAndWithoutSound) {
  const QDir dir(TestSupport::sandboxRoot());
  const QString beats = dir.filePath("sound-measures-beats");
  QDir().mkpath(beats);
  QList<float> samples;
  for (const float v : clicks(12, 0.5)) samples.append(v);
  const QString wav = dir.filePath("clicks-120.wav");
  ASSERT_TRUE(MediaFiles::writeAll(wav, MediaFiles::floatWav(samples, 16000, 1)));

  const StyleReference::Music music = StyleReference::music(wav, shotsAt({0, 1, 2, 3}), beats);
  EXPECT_TRUE(music.hasAudio);
  ASSERT_TRUE(music.bpm.has_value());
  EXPECT_NEAR(*music.bpm, 120, 1);
  EXPECT_TRUE(music.beatSync.has_value());

  const auto design = StyleReference::soundDesign(wav, shotsAt({0, 4, 8}));
  ASSERT_TRUE(design.has_value());
  ASSERT_TRUE(design->music.has_value());
  EXPECT_NEAR(design->music->onsetsPerSecond, 2, 0.15);

  const QString text = dir.filePath("not-sound.txt");
  ASSERT_TRUE(MediaFiles::writeAll(text, "plain words"));
  EXPECT_FALSE(StyleReference::soundDesign(text, {}).has_value());
  const StyleReference::Music silent = StyleReference::music(text, {}, beats);
  EXPECT_FALSE(silent.hasAudio);
  EXPECT_FALSE(silent.bpm || silent.beatSync);
}
