// Interface sounds through the media player: an MP3 file plays, loops and
// takes its volume on a private sound server; a missing file, or a machine
// without a device, gives no sound and no error.

#include "Platform/Audio/SoundClip.h"

#include "Platform/Audio/AudioPlayer.h"
#include "support/SoundServer.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(SoundClip, AMissingFileGivesNoSound) {
  QTemporaryDir dir;
  EXPECT_EQ(SoundClip::open(dir.filePath("none.mp3")), nullptr);
  EXPECT_EQ(SoundClip::open(QStringLiteral(":/no/such.mp3")), nullptr);
}

TEST(SoundClip, AnMp3PlaysLoopsAndStopsOnAServer) {
  QTemporaryDir dir;
  const QString file = dir.filePath("tone.mp3");
  if (!TestSupport::runFfmpeg(
          {"-f", "lavfi", "-i", "sine=f=440:d=0.4", "-c:a", "libmp3lame", file}))
    GTEST_SKIP() << "ffmpeg could not make the tone";
  SoundServer server;
  const QString why = server.start();
  if (!why.isEmpty()) GTEST_SKIP() << "no sound server could be started: " << why.toStdString();
  if (!AudioPlayer::hasOutputDevice())
    GTEST_SKIP() << "this process asked for audio devices before the server started (run the test "
                    "on its own, as ctest does)";

  auto clip = SoundClip::open(file);
  ASSERT_NE(clip, nullptr);
  clip->setVolume(0.25f);
  EXPECT_FLOAT_EQ(clip->volume(), 0.25f);
  clip->setLooping(true);
  clip->play();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return clip->isPlaying(); }, 5000));
  QTest::qWait(900);  // past the 0.4 s file: looping keeps it playing
  EXPECT_TRUE(clip->isPlaying());
  clip->stop();
  EXPECT_FALSE(clip->isPlaying());
}

}  // namespace
