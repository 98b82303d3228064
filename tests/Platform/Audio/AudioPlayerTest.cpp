// The audio player against a private sound server's null sink (which
// consumes samples at the device rate), and with no server at all.

#include "support/SoundServer.h"
#include "support/TestSupport.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Uptime.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

MediaTime s(double seconds) { return MediaTime::fromSeconds(seconds); }

// A composition holding `seconds` of a tone on one audio track.
std::shared_ptr<Composition> tone(double seconds) {
  static const QString path = [] {
    const QString dir = TestSupport::sandboxRoot() + "/player-media";
    QDir().mkpath(dir);
    const QString p = dir + "/tone.wav";
    return TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=6", "-c:a",
                                   "pcm_s16le", p})
               ? p
               : QString();
  }();
  if (path.isEmpty()) return nullptr;
  auto asset = AssetCache::asset(QUrl::fromLocalFile(path));
  const auto tracks = asset->tracks(MediaType::audio);
  if (!tracks || tracks.value().isEmpty()) return nullptr;
  auto comp = std::make_shared<Composition>();
  auto track = comp->addTrack(MediaType::audio);
  if (!track->insertTimeRange({s(0), s(seconds)}, asset, tracks.value().first(), s(0)))
    return nullptr;
  return comp;
}

// How far the clock moves over `ms` of wall time.
double advanceOver(const AudioPlayer& player, int ms) {
  const double from = player.currentTime();
  QTest::qWait(ms);
  return player.currentTime() - from;
}

TEST(AudioPlayer, WithoutADeviceTheItemFailsAndNothingPlays) {
  SoundServer::useNone();
  auto comp = tone(2);
  if (!comp) GTEST_SKIP() << "ffmpeg could not make the tone";
  AudioPlayer player;
  EXPECT_TRUE(std::isnan(player.currentTime())) << "no item, no time";
  auto item = std::make_shared<AudioPlayerItem>(comp, nullptr);
  QSignalSpy failed(item.get(), &AudioPlayerItem::statusChanged);
  player.replaceCurrentItem(item);
  EXPECT_EQ(item->status(), AudioPlayerItem::Status::failed);
  EXPECT_EQ(item->errorDescription(), "no audio output device");
  EXPECT_EQ(failed.count(), 1);
  player.playImmediately(1);
  EXPECT_EQ(player.rate(), 0.0f);
  EXPECT_EQ(advanceOver(player, 100), 0.0);
}

// The null sink holds each new stream still after its first 0.145 s or so
// (for up to 2 s) before it plays on at the device rate; the device really
// plays nothing then and the clock waits with it. Paces are therefore
// measured once each stream is past that point, and only loosely: a busy
// machine can starve the device for a moment.
TEST(AudioPlayer, TheNullSinkClockPlaysSeeksPausesAndEnds) {
  auto comp = tone(3);
  if (!comp) GTEST_SKIP() << "ffmpeg could not make the tone";
  SoundServer server;
  const QString why = server.start();
  if (!why.isEmpty()) GTEST_SKIP() << "no sound server could be started: " << why.toStdString();
  if (!AudioPlayer::hasOutputDevice())
    GTEST_SKIP() << "this process asked for audio devices before the server started (run the test "
                    "on its own, as ctest does)";

  AudioPlayer player;
  auto item = std::make_shared<AudioPlayerItem>(comp, nullptr);
  player.replaceCurrentItem(item);
  ASSERT_EQ(item->status(), AudioPlayerItem::Status::readyToPlay);
  EXPECT_EQ(player.currentTime(), 0.0);

  // Normal speed: once the device runs, the clock keeps the wall's pace,
  // and it never goes back.
  // What the device has played, not what was written to it: a buffer of
  // samples goes out at once, but the clock moves only as they are heard.
  const double started = Uptime::now();
  player.playImmediately(1);
  QTest::qWait(60);
  EXPECT_LT(player.currentTime(), Uptime::now() - started + 1.0 / 30);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return player.currentTime() > 0.3; }, 5000))
      << "the device never played";
  double last = player.currentTime();
  bool monotonic = true;
  const double wall0 = Uptime::now(), media0 = last;
  while (Uptime::now() < wall0 + 0.4) {
    QTest::qWait(5);
    const double t = player.currentTime();
    monotonic = monotonic && t >= last;
    last = t;
  }
  EXPECT_TRUE(monotonic);
  // About real speed (the device reports its position in steps, and a busy
  // machine may stall it for a moment).
  const double pace1 = (last - media0) / (Uptime::now() - wall0);
  EXPECT_GT(pace1, 0.5);
  EXPECT_LT(pace1, 1.3);

  // Pause holds the time.
  player.pause();
  const double held = player.currentTime();
  EXPECT_EQ(player.rate(), 0.0f);
  EXPECT_EQ(advanceOver(player, 150), 0.0);
  EXPECT_EQ(player.currentTime(), held);

  // A seek lands exactly and playback at 2× goes on from there twice as fast.
  bool done = false;
  player.seek(0.5, 0, 0, [&](bool finished) { done = finished; });
  EXPECT_EQ(player.currentTime(), 0.5);
  player.playImmediately(2);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return player.currentTime() > 1.1; }, 5000));
  EXPECT_TRUE(done) << "the seek's completion ran";
  const double from = player.currentTime(), wall1 = Uptime::now();
  QTest::qWait(300);
  const double pace = (player.currentTime() - from) / (Uptime::now() - wall1);
  EXPECT_LT(pace, 2.5);
  EXPECT_GT(pace, 1.4) << "2× runs faster than normal speed";

  // The end: the item says so once, and the player stops at its length.
  QSignalSpy ended(item.get(), &AudioPlayerItem::didPlayToEnd);
  ASSERT_TRUE(ended.wait(TestSupport::hangGuardMs()));
  EXPECT_EQ(player.rate(), 0.0f);
  EXPECT_EQ(player.currentTime(), 3.0);
  QTest::qWait(100);
  EXPECT_EQ(ended.count(), 1);
}

}  // namespace
