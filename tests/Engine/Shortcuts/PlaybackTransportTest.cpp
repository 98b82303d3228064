// The keyboard's transport keys reach the real player: J/K/L shuttle and
// stop, and previous/next edit move the playhead to the cuts.

#include "CommandFixture.h"

#include "../Playback/PlaybackTestPeer.h"

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Shortcuts/PlaybackTransport.h"

#include <gtest/gtest.h>

namespace {

using C = EditorCommand;

struct KeysOnThePlayer : ::testing::Test {
  KeysOnThePlayer() {
    ProjectState s;
    s.clips.append(PlaybackDocs::video(0, 3));
    s.clips.append(PlaybackDocs::video(3, 5));
    rig.load(s);
    player.attach(rig.store);
  }
  bool run(EditorCommand command) {
    return EditorCommands::run(command, {rig.store, transport, rig.ui, rig.agent});
  }

  CommandRig rig;
  PlaybackController player;
  PlaybackTransport transport{player};
};

TEST_F(KeysOnThePlayer, ShuttleKeysChangeTheRateAndKStops) {
  struct Step {
    EditorCommand key;
    float rate;
  } steps[] = {
      {C::shuttleForward, 1},
      {C::shuttleForward, 2},
      {C::shuttleReverse, -1},
      {C::shuttleStop, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.key));
    ASSERT_TRUE(run(s.key));
    EXPECT_EQ(player.shuttleRate(), s.rate);
    EXPECT_EQ(player.isPlaying(), s.rate != 0);
  }
}

TEST_F(KeysOnThePlayer, EditKeysStepBetweenTheCuts) {
  player.seek(1);
  ASSERT_TRUE(run(C::nextEdit));
  EXPECT_EQ(player.currentTime(), 3);
  ASSERT_TRUE(run(C::nextEdit));
  EXPECT_EQ(player.currentTime(), 8);
  ASSERT_TRUE(run(C::prevEdit));
  EXPECT_EQ(player.currentTime(), 3);
  EXPECT_EQ(transport.currentTime(), 3);
}

}  // namespace
