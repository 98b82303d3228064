// "seek", "play_pause", "undo", "redo" and "verify_timeline".

#include "Agent/Executor/Tools/ToolHarness.h"

namespace {

using namespace tooltest;

ProjectState tenSeconds() {
  ProjectState s;
  s.clips = {video(0, 10)};
  return s;
}

TEST(Seek, ClampsThePlayheadAndNeverTouchesTheDocument) {
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject result;
    double playhead, player;
  };
  const QJsonObject ok{{"ok", true}};
  const QJsonObject required{{"error", "seconds required"}};
  const Case cases[] = {
      {"inside", {{"seconds", 4.5}}, ok, 4.5, 4.5},
      {"an integer", {{"seconds", 7}}, ok, 7, 7},
      {"before the start", {{"seconds", -5}}, ok, 0, 0},
      {"a little past the end", {{"seconds", 12.5}}, ok, 12.5, 10},
      {"far past the end", {{"seconds", 1000}}, ok, 40, 10},
      {"text", {{"seconds", "12"}}, {{"error", "seconds must be a number"}}, 3, 3},
      {"missing", {}, required, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.load(tenSeconds());
    h.playback.seek(3);
    const qint64 revision = h.store.revision();
    EXPECT_EQ(h.run("seek", c.input), c.result);
    EXPECT_EQ(h.playback.currentTime(), c.playhead);
    EXPECT_EQ(h.playback.playerTime(), c.player);
    EXPECT_EQ(h.store.revision(), revision);
    EXPECT_EQ(h.undoSteps(), 0);
  }
}

TEST(PlayPause, TogglesAndRewindsAtTheEnd) {
  Harness h;
  h.load(tenSeconds());
  EXPECT_EQ(h.run("play_pause"), (QJsonObject{{"ok", true}, {"isPlaying", true}}));
  EXPECT_EQ(h.run("play_pause"), (QJsonObject{{"ok", true}, {"isPlaying", false}}));

  h.playback.seek(10 - 1.0 / 120);
  EXPECT_EQ(h.run("play_pause").value("isPlaying"), QJsonValue(true));
  EXPECT_EQ(h.playback.currentTime(), 0);

  h.run("play_pause");
  h.playback.seek(9.9);
  EXPECT_EQ(h.run("play_pause").value("isPlaying"), QJsonValue(true));
  EXPECT_EQ(h.playback.currentTime(), 9.9);

  Harness empty;
  EXPECT_EQ(empty.run("play_pause"), (QJsonObject{{"ok", true}, {"isPlaying", false}}));
  EXPECT_FALSE(empty.playback.isPlaying());
}

TEST(UndoRedo, StepTheStoreHistoryAndAnswerOkEitherWay) {
  Harness h;
  const ProjectState fresh = h.store.state();
  EXPECT_EQ(h.run("undo"), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(h.run("redo"), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(h.store.state(), fresh);
  EXPECT_EQ(h.store.revision(), 0);

  h.store.mutate([](ProjectState& s) { s.clips = {video(0, 3)}; });
  const ProjectState edited = h.store.state();
  EXPECT_EQ(h.run("undo"), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(h.store.state(), fresh);
  EXPECT_EQ(h.run("redo"), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(h.store.state(), edited);
}

TEST(VerifyTimeline, ReturnsTheCheckersReportUnchanged) {
  Harness empty;
  EXPECT_EQ(empty.run("verify_timeline"), (QJsonObject{{"ok", true},
                                                       {"totalDurationSeconds", 0},
                                                       {"v1ClipCount", 0},
                                                       {"violations", QJsonArray()}}));
  ProjectState broken;
  VideoClip picture = video(2, 3);
  AudioClip drifted = sound(2.5, 3);
  linkPair(picture, drifted);
  broken.clips = {picture, video(4, 2), video(6, 0.1)};
  broken.audio = {drifted};
  Harness h;
  h.load(broken);
  const qint64 revision = h.store.revision();
  const QJsonObject report = h.run("verify_timeline");
  EXPECT_EQ(report, TimelineLint::report(broken));
  EXPECT_FALSE(report.value("ok").toBool());
  EXPECT_GE(report.value("violations").toArray().size(), 3);  // gap, overlap, drift, fragment
  EXPECT_EQ(h.store.revision(), revision);
  EXPECT_EQ(h.store.state(), broken);
}

}  // namespace
