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

  // The null sink holds a new stream's first block for up to its default
  // latency, and a busy machine can starve it for a moment: the device then
  // plays nothing and the picture must wait with it (a wall or manual clock
  // would run on, which the check above catches). So against the wall the
  // playhead may fall behind, but never run ahead by a frame; once the
  // stream is settled (after its first second) it keeps close to real speed.
  const auto firstFrom = [&](double t) -> const Sample* {
    for (const Sample& s : samples)
      if (s.playhead >= t) return &s;
    return nullptr;
  };
  const Sample* moving = firstFrom(0.05);
  const Sample* settled = firstFrom(1.0);
  ASSERT_TRUE(moving && settled);
  double ahead = 0;
  for (const Sample& s : samples)
    if (&s >= moving)
      ahead = std::max(ahead, (s.playhead - moving->playhead) - (s.wall - moving->wall));
  EXPECT_LT(ahead, frame) << "the playhead ran " << ahead << " s ahead of the device";
  const Sample& last = samples.back();
  EXPECT_GT((last.playhead - settled->playhead) / (last.wall - settled->wall), 0.9);
  EXPECT_FALSE(manualClock) << "the device, not the manual clock, kept time";
}

}  // namespace
