// The introduction's sounds: the fades' steps on a hand-driven clock, the
// bed that is never restarted, and sounds that are missing.

#include "UI/Onboarding/CeremonyAudio.h"

#include "UI/Onboarding/CeremonyFixture.h"

#include <gtest/gtest.h>

namespace {

class Audio : public ::testing::Test {
 protected:
  ManualClock clock;
  SoundShelf shelf;
  CeremonyAudio audio{shelf.source(), clock};
};

TEST_F(Audio, FadeOutTakesTwentyEqualStepsThenStopsAndEmptiesTheSlot) {
  audio.play(QStringLiteral("launch-ceremony"), QStringLiteral("mp3"), 0.5f);
  const auto log = shelf.logs.at(QStringLiteral("launch-ceremony"));
  ASSERT_TRUE(log->playing);
  audio.fadeOut(0.8);
  ASSERT_TRUE(clock.lastRepeat());
  EXPECT_NEAR(clock.lastRepeat()->interval, 0.04, 1e-12);
  log->volumes.clear();
  clock.advance(0.8);
  ASSERT_EQ(log->volumes.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_NEAR(log->volumes[i], 0.5 - 0.025 * (i + 1), 1e-5) << i;
  EXPECT_FALSE(log->playing);
  EXPECT_EQ(audio.player(), nullptr);
  clock.advance(1);
  EXPECT_EQ(log->volumes.size(), 20u);  // the fade is over
}

TEST_F(Audio, RampsRunThirtyStepsASecondAndLandOnTheTarget) {
  struct Case {
    float from, to;
    double over;
    std::size_t steps;
  };
  for (const Case c :
       {Case{0, 0.22f, 1.5, 45}, Case{0.22f, 0, 0.02, 1}, Case{0.3f, 0.9f, 0.1, 3}}) {
    SCOPED_TRACE(c.over);
    ManualClock clock;
    SoundShelf shelf;
    CeremonyAudio audio(shelf.source(), clock);
    audio.playAmbient(QStringLiteral("onboarding-ambient"), c.from, 0);
    clock.advance(0.1);
    const auto log = shelf.logs.at(QStringLiteral("onboarding-ambient"));
    ASSERT_FLOAT_EQ(log->volume, c.from);
    log->volumes.clear();
    audio.rampAmbient(c.to, c.over, false);
    EXPECT_NEAR(clock.lastRepeat()->interval, c.over / c.steps, 1e-12);
    clock.advance(c.over + 0.5);
    ASSERT_EQ(log->volumes.size(), c.steps);
    EXPECT_EQ(log->volumes.back(), c.to);  // exactly, not nearly
    EXPECT_TRUE(log->playing);             // the bed keeps looping
    EXPECT_TRUE(log->looping);
  }
}

TEST_F(Audio, ASecondBedWhilePlayingNeitherRestartsNorChangesIt) {
  audio.playAmbient(QStringLiteral("onboarding-ambient"), 0.22f, 1.5);
  clock.advance(2);
  const auto log = shelf.logs.at(QStringLiteral("onboarding-ambient"));
  EXPECT_FLOAT_EQ(log->volume, 0.22f);
  const std::size_t sets = log->volumes.size();
  audio.playAmbient(QStringLiteral("onboarding-ambient"), 0.9f, 0.5);
  clock.advance(2);
  EXPECT_EQ(log->plays, 1);
  EXPECT_EQ(log->volumes.size(), sets);
  EXPECT_FLOAT_EQ(log->volume, 0.22f);
}

TEST_F(Audio, SilencingStopsAPlayingBedAndDropsAStoppedOne) {
  audio.playAmbient(QStringLiteral("onboarding-ambient"), 0.22f, 0.1);
  clock.advance(0.2);
  const auto log = shelf.logs.at(QStringLiteral("onboarding-ambient"));
  audio.silenceAmbient(0.2);
  clock.advance(0.19);
  EXPECT_TRUE(log->playing);
  clock.advance(0.02);
  EXPECT_FALSE(log->playing);
  EXPECT_EQ(log->volume, 0);
  EXPECT_EQ(audio.ambientPlayer(), nullptr);

  audio.playAmbient(QStringLiteral("onboarding-ambient"), 0.22f, 0.1);
  shelf.logs.at(QStringLiteral("onboarding-ambient"))->playing = false;  // ended on its own
  audio.silenceAmbient(0.9);
  EXPECT_EQ(audio.ambientPlayer(), nullptr);
}

TEST_F(Audio, APlayDuringAFadeStopsThatFadeAndReplacesTheSound) {
  audio.play(QStringLiteral("launch-ceremony"), QStringLiteral("mp3"), 0.5f);
  const auto first = shelf.logs.at(QStringLiteral("launch-ceremony"));
  audio.fadeOut(0.8);
  clock.advance(0.2);  // five steps
  audio.play(QStringLiteral("other"), QStringLiteral("mp3"), 0.7f);
  const auto second = shelf.logs.at(QStringLiteral("other"));
  const std::size_t firstSets = first->volumes.size();
  clock.advance(1);
  EXPECT_EQ(first->volumes.size(), firstSets);  // the old fade went with it
  EXPECT_FLOAT_EQ(second->volume, 0.7f);        // and never touched the new one
  EXPECT_TRUE(second->playing);
}

TEST_F(Audio, MissingSoundsAreSilentAndLeaveTheSlotsAlone) {
  shelf.available.clear();
  audio.play(QStringLiteral("launch-ceremony"), QStringLiteral("mp3"), 0.5f);
  audio.playAmbient(QStringLiteral("onboarding-ambient"), 0.22f, 1.5);
  EXPECT_EQ(audio.player(), nullptr);
  EXPECT_EQ(audio.ambientPlayer(), nullptr);
  audio.fadeOut(0.8);
  audio.rampAmbient(0, 0.2, true);
  audio.silenceAmbient(0.2);
  clock.advance(2);
  EXPECT_EQ(clock.lastRepeat(), nullptr);  // nothing ever ticked

  // The bundled files open, or answer nothing where there is no device.
  const auto real = CeremonyAudio::resourceSound(QStringLiteral("no-such-sound"), "mp3");
  EXPECT_EQ(real, nullptr);
}

}  // namespace
