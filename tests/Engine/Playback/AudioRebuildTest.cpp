// The programme's sound following the document, headless: no sound server
// is reachable, so every item fails and playback keeps time by the manual
// clock, as on a server or in CI.

#include "PlaybackTestPeer.h"

#include "../Composition/BuildFixtures.h"
#include "support/SoundServer.h"
#include "support/TestSupport.h"

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Log.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Peer = PlaybackControllerTestPeer;

QUrl tone() { return QUrl::fromLocalFile(BuildFixtures::path(QStringLiteral("sound10.wav"))); }

struct Headless : ::testing::Test {
  void SetUp() override {
    SoundServer::useNone();
    if (BuildFixtures::path(QStringLiteral("sound10.wav")).isEmpty())
      GTEST_SKIP() << "ffmpeg could not make the sound fixture";
    Log::setSink([this](const QString& line) {
      if (line.startsWith(QStringLiteral("qor: audio item failed"))) ++failureLines;
    });
  }
  void TearDown() override { Log::setSink(nullptr); }

  // Loads `doc` and waits until its sound item is installed.
  void open(const ProjectState& doc) {
    store.load(doc);
    player.attach(store);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return player.player().currentItem() != nullptr; }, 10000))
        << "the first rebuild installed no item";
  }
  ProjectState withSound(double start, double length) {
    ProjectState s;
    s.audio.append(PlaybackDocs::sound(start, length, tone()));
    return s;
  }
  void moveSound(double to) {
    store.mutate([to](ProjectState& s) { s.audio[0].timelineStart = to; });
  }

  int failureLines = 0;
  ProjectStore store;
  PlaybackController player;
};

TEST_F(Headless, WithoutADeviceTheItemFailsOnceAndIsNotRebuiltForEver) {
  open(withSound(0, 2));
  EXPECT_EQ(player.player().currentItem()->status(), AudioPlayerItem::Status::failed);
  QTest::qWait(400);
  EXPECT_EQ(Peer::rebuildsStarted(player), 1);
  EXPECT_EQ(failureLines, 1);
}

TEST_F(Headless, PlaybackRunsOnTheManualClockAndStopsExactlyAtTheEnd) {
  open(withSound(0, 0.5));
  player.togglePlayback();
  ASSERT_TRUE(player.isPlaying());
  EXPECT_TRUE(player.previewClock().manual());
  QElapsedTimer wall;
  wall.start();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !player.isPlaying(); }, 5000));
  EXPECT_GE(wall.elapsed(), 450) << "the manual clock runs at real speed";
  EXPECT_EQ(player.currentTime(), 0.5);
  EXPECT_EQ(player.coarseTime(), 0.5);
}

TEST_F(Headless, ABurstOfStructuralEditsRebuildsOnceAfterTheLast) {
  open(withSound(0, 2));
  const int before = Peer::rebuildsStarted(player);
  QElapsedTimer sinceLast;
  bool burstKeptClose = true;
  for (double to : {0.5, 1.0, 1.5}) {
    moveSound(to);
    sinceLast.start();
    EXPECT_TRUE(Peer::rebuildPending(player));
    QTest::qWait(30);
    // A busy machine can stretch the 30 ms past the delay; the burst then
    // is no burst, and the rule below says nothing about it.
    burstKeptClose =
        burstKeptClose && sinceLast.elapsed() < PlaybackController::kRebuildDelayPausedMs;
  }
  if (burstKeptClose)
    EXPECT_EQ(Peer::rebuildsStarted(player), before) << "no rebuild inside the burst";
  ASSERT_TRUE(TestSupport::waitUntil([&] { return Peer::rebuildsStarted(player) > before; }, 3000));
  EXPECT_GE(sinceLast.elapsed(), PlaybackController::kRebuildDelayPausedMs - 5);
  QTest::qWait(300);
  EXPECT_EQ(Peer::rebuildsStarted(player), before + 1);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        return Peer::lastStructuralKey(player) == CompositionBuilder::structuralKey(store.state());
      },
      5000));
}

TEST_F(Headless, AVolumeChangeWhilePlayingSwapsTheMixWithoutRebuildOrPause) {
  open(withSound(0, 5));
  const AudioPlayerItemPtr item = player.player().currentItem();
  const AudioMixPtr oldMix = item->audioMix();
  player.togglePlayback();
  const int before = Peer::rebuildsStarted(player);

  store.mutate([](ProjectState& s) { s.audio[0].volume = 0.25; });

  EXPECT_EQ(player.player().currentItem(), item) << "same item";
  ASSERT_NE(item->audioMix(), oldMix) << "a new mix within the same revision";
  ASSERT_FALSE(item->audioMix()->inputParameters.isEmpty());
  EXPECT_FLOAT_EQ(item->audioMix()->inputParameters.first()->volumeAt(1.0), 0.25f);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_FALSE(Peer::rebuildPending(player));
  QTest::qWait(700);
  EXPECT_EQ(Peer::rebuildsStarted(player), before);
  EXPECT_TRUE(player.isPlaying());
}

TEST_F(Headless, AStructuralEditWhilePlayingWaitsLongerAndPlaybackGoesOn) {
  open(withSound(0, 8));
  player.seek(1);
  player.togglePlayback();
  const int before = Peer::rebuildsStarted(player);
  QElapsedTimer sinceEdit;
  moveSound(0.5);
  sinceEdit.start();
  QTest::qWait(300);
  // Read before the clock: no event runs between the two, so a rebuild seen
  // while less than the delay has passed came too early, however busy the
  // machine.
  const int startedAfterPause = Peer::rebuildsStarted(player);
  if (sinceEdit.elapsed() < PlaybackController::kRebuildDelayPlayingMs)
    EXPECT_EQ(startedAfterPause, before) << "0.5 s while playing, not 0.12 s";
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        return Peer::lastStructuralKey(player) == CompositionBuilder::structuralKey(store.state());
      },
      5000));
  const double atSwap = player.currentTime();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return player.currentTime() > atSwap + 0.1; }))
      << "the picture moves on after the swap";
  EXPECT_TRUE(player.isPlaying());
}

TEST_F(Headless, EmptyingTheDocumentWhilePlayingStopsAtZeroWithNoItem) {
  open(withSound(0, 4));
  player.seek(2);
  player.togglePlayback();
  store.mutate([](ProjectState& s) { s.audio.clear(); });
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return !player.isPlaying() && player.player().currentItem() == nullptr; }, 3000));
  EXPECT_EQ(player.currentTime(), 0);
}

}  // namespace
