// "get_project_state" in a whole agent run: the model reads the project
// while the user's player stands or plays, and the snapshot it gets reports
// the player's playhead and transport as they are at the call.

#include "RunFixture.h"

#include "Engine/Playback/PlaybackController.h"

namespace {

using namespace ModelScript;

class ProjectStateRun : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    options.toolRunner = {};  // the session's own executor and its real tools
    playback.attach(store);
    setClips({testClip(0, 60)});
  }
  void TearDown() override {
    playback.pause();
    RunFixture::TearDown();
  }

  // One run in which the model reads the project once; the snapshot it got.
  QJsonObject snapshotSeenByModel() {
    script({reply({toolUse("look", "get_project_state", {})}),
            reply({text("The playhead is where you left it.")})});
    run("Where is the playhead?");
    const QList<QJsonObject> results = toolResults();
    if (results.isEmpty()) return {};
    return QJsonDocument::fromJson(results.last().value("content").toString().toUtf8()).object();
  }
};

TEST_F(ProjectStateRun, SnapshotReportsThePlayheadAndTransportOfThePlayer) {
  playback.seek(4.5);
  ASSERT_FALSE(playback.isPlaying());
  const QJsonObject parked = snapshotSeenByModel();
  ASSERT_FALSE(parked.isEmpty());
  EXPECT_EQ(parked.value("playheadSeconds").toDouble(), 4.5);
  EXPECT_EQ(parked.value("isPlaying"), QJsonValue(false));

  playback.seek(4.5);
  playback.togglePlayback();
  ASSERT_TRUE(playback.isPlaying());
  const QJsonObject playing = snapshotSeenByModel();
  ASSERT_FALSE(playing.isEmpty());
  EXPECT_EQ(playing.value("isPlaying"), QJsonValue(true));
  // The playhead runs on while the run goes on: at the call it stood at or
  // after the seek and no later than it stands now.
  const double at = playing.value("playheadSeconds").toDouble();
  EXPECT_GE(at, 4.5);
  EXPECT_LE(at, playback.currentTime() + 0.001);
  EXPECT_TRUE(playback.isPlaying());
}

}  // namespace
