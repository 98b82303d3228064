// Playback through a real audio output: a private sound server with a null
// sink, which consumes samples at the device rate. The device's played
// position drives the playhead.

#include "PlaybackTestPeer.h"

#include "../Composition/BuildFixtures.h"
#include "support/SoundServer.h"
#include "support/TestSupport.h"

#include "Engine/Project/ProjectStore.h"
#include "Platform/Uptime.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(DeviceClock, TheDeviceDrivesThePlayheadWithinOneFrameAndStopsAtTheEnd) {
  const QString wav = BuildFixtures::path(QStringLiteral("sound10.wav"));
  if (wav.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the sound fixture";
  SoundServer server;
  const QString why = server.start();
  if (!why.isEmpty()) GTEST_SKIP() << "no sound server could be started: " << why.toStdString();
  if (!AudioPlayer::hasOutputDevice())
    GTEST_SKIP() << "this process asked for audio devices before the server started (run the test "
                    "on its own, as ctest does)";

  // A 3 s programme of two clips of the tone.
  ProjectState doc;
  doc.audio.append(PlaybackDocs::sound(0, 1.5, QUrl::fromLocalFile(wav)));
  doc.audio.append(PlaybackDocs::sound(1.5, 1.5, QUrl::fromLocalFile(wav)));
  ProjectStore store;
  store.load(doc);
  PlaybackController player;
  player.attach(store);
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return player.player().currentItem() != nullptr; }, 10000));
  ASSERT_EQ(player.player().currentItem()->status(), AudioPlayerItem::Status::readyToPlay)
      << player.player().currentItem()->errorDescription().toStdString();

  // Each published playhead against the device clock read at the same
  // moment, and against the wall clock once the device runs.
  struct Sample {
    double playhead, device, wall;
  };
  std::vector<Sample> samples;
  bool manualClock = false;
  QObject::connect(&player, &PlaybackController::currentTimeChanged, &player, [&](double t) {
    if (!player.isPlaying()) return;
    samples.push_back({t, player.player().currentTime(), Uptime::now()});
    manualClock = manualClock || player.previewClock().manual();
  });

  player.togglePlayback();
  ASSERT_TRUE(player.isPlaying());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !player.isPlaying(); }, 10000))
      << "playback did not end";
  EXPECT_EQ(player.currentTime(), 3.0) << "stops exactly at the end";
  ASSERT_GT(samples.size(), 60u) << "the ticker published the playhead as the device played";

  const double frame = 1.0 / 30;
  double worst = 0;
  for (const Sample& s : samples) worst = std::max(worst, std::abs(s.device - s.playhead));
  EXPECT_LT(worst, frame) << "picture and sound apart by " << worst << " s";

  // The null sink consumes at real speed, except that it holds a new
  // stream's first block for up to its default latency: the device really
  // plays nothing then, and the clock waits with it. From the first movement
  // on, the playhead never runs ahead of the wall clock by a frame; after
  // the first second it keeps the wall's pace within a frame.
  const auto firstFrom = [&](double t) -> const Sample* {
    for (const Sample& s : samples)
      if (s.playhead >= t) return &s;
    return nullptr;
  };
  const Sample* moving = firstFrom(0.05);
  const Sample* settled = firstFrom(1.0);
  ASSERT_TRUE(moving && settled);
  double ahead = 0, drift = 0;
  for (const Sample& s : samples) {
    if (&s >= moving)
      ahead = std::max(ahead, (s.playhead - moving->playhead) - (s.wall - moving->wall));
    if (&s >= settled)
      drift =
          std::max(drift, std::abs((s.playhead - settled->playhead) - (s.wall - settled->wall)));
  }
  EXPECT_LT(ahead, frame) << "the playhead ran " << ahead << " s ahead of the device";
  EXPECT_LT(drift, frame) << "the playhead drifted " << drift << " s from the device's pace";
  EXPECT_FALSE(manualClock) << "the device, not the manual clock, kept time";
}

}  // namespace
