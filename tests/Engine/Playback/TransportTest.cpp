// The transport on the manual clock (no audio item): uptime is driven by
// the test and the ticker is stepped by hand, so every case is exact.

#include "PlaybackTestPeer.h"

#include "Engine/Project/ProjectStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

using Peer = PlaybackControllerTestPeer;
constexpr double kEps = 1e-9;

// A 10 s programme: clips at [0, 4) and [4, 10), a sound at [2, 5).
ProjectState tenSeconds() {
  ProjectState s;
  s.clips.append(PlaybackDocs::video(0, 4));
  s.clips.append(PlaybackDocs::video(4, 6));
  s.audio.append(PlaybackDocs::sound(2, 3));
  return s;
}

struct Transport : ::testing::Test {
  Transport() {
    Peer::useUptime(player, uptime);
    store.load(tenSeconds());
    player.attach(store);
  }
  // Advances the uptime and runs one tick.
  void advance(double seconds) {
    *uptime += seconds;
    Peer::tick(player);
  }

  std::shared_ptr<double> uptime = std::make_shared<double>(1000.0);
  ProjectStore store;
  PlaybackController player;
};

TEST_F(Transport, ToggleNearTheEndStartsFromZeroOnlyWithinAFrame) {
  struct Case {
    const char* name;
    double playhead;
    double startsAt;
  } cases[] = {
      {"0.01 s before the end lands on the end and rewinds", 10 - 0.01, 0},
      {"a frame before the end plays on", 10 - 1 / 30.0, 299 / 30.0},
      {"past the end rewinds", 25, 0},
      {"mid-programme plays on", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.seek(c.playhead);
    player.togglePlayback();
    ASSERT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), c.startsAt, kEps);
    EXPECT_EQ(player.shuttleRate(), 1.0f);
    ASSERT_TRUE(player.previewClock().manual()) << "no sound item: the manual clock keeps time";
    EXPECT_NEAR(player.previewClock().manual()->anchorTime, c.startsAt, kEps);
    player.togglePlayback();
    EXPECT_FALSE(player.isPlaying());
  }
}

// A programme whose end falls between frames: play runs to the end and
// stops on the frame nearest it, which may lie more than 1/60 s before it;
// play pressed there, or on any frame less than one frame from the end,
// starts again from 0 instead of playing a sliver and stopping. A playhead
// a whole frame or more from the end plays on from where it stands.
TEST_F(Transport, PlayAtAnEndBetweenFramesRewindsFromLessThanAFrameBefore) {
  struct Case {
    const char* name;
    double rate;
    double endFrames;                     // the programme's length, in frames
    std::optional<qint64> playheadFrame;  // none: played through to the end
    bool rewinds;
  } cases[] = {
      {"24 fps, played to an end 0.45 frame past a frame", 24, 240.45, {}, true},
      {"24 fps, a frame start 0.9 frame before the end", 24, 240.9, 240, true},
      {"24 fps, 1.45 frames before the end plays on", 24, 240.45, 239, false},
      {"24 fps, a whole frame before an end on the grid plays on", 24, 240, 239, false},
      {"29.97 fps, played to an end 0.4998 frame past a frame", 29.97, 300.4998, {}, true},
      {"29.97 fps, a frame start 0.7 frame before the end", 29.97, 300.7, 300, true},
      {"29.97 fps, 1.7 frames before the end plays on", 29.97, 300.7, 299, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameGrid grid = FrameGrid::of(c.rate);
    const double end = c.endFrames * grid.seconds(1);
    ProjectState doc;
    doc.clips.append(PlaybackDocs::video(0, end));
    doc.frameRate = c.rate;
    store.load(doc);
    ASSERT_EQ(player.duration(), end);

    double from = 0;
    if (c.playheadFrame) {
      from = grid.seconds(*c.playheadFrame);
      player.seek(from);
    } else {
      player.seek(end - 0.5);
      player.togglePlayback();
      advance(1);
      ASSERT_FALSE(player.isPlaying()) << "the ticker stops at the end";
      from = grid.snap(end);
    }
    ASSERT_EQ(player.currentTime(), from);
    player.togglePlayback();
    ASSERT_TRUE(player.isPlaying());
    const double startsAt = c.rewinds ? 0 : from;
    EXPECT_EQ(player.currentTime(), startsAt);
    ASSERT_TRUE(player.previewClock().manual());
    EXPECT_EQ(player.previewClock().manual()->anchorTime, startsAt);
    player.togglePlayback();
  }
}

TEST_F(Transport, EmptyProgrammeNeitherPlaysNorShuttlesButStampsTheTouch) {
  store.load(ProjectState{});
  EXPECT_EQ(player.duration(), 0);
  *uptime = 2000;
  player.togglePlayback();
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.lastInteractionUptime(), 2000);
  EXPECT_EQ(PlaybackController::lastTouchUptime(), 2000);
  player.shuttle(true);
  EXPECT_FALSE(player.isPlaying());
  player.seek(50);
  EXPECT_EQ(player.currentTime(), 30) << "seek on an empty programme clamps to [0, 30]";
}

TEST_F(Transport, SeekClampsThePlayheadAndThePictureSeparately) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double to;
    double playhead;
    double picture;
  } cases[] = {
      {"50 s past the end", 60, 40, 10}, {"before the start", -3, 0, 0},   {"NaN", nan, 0, 0},
      {"inside", 4.5, 4.5, 4.5},         {"5 s past the end", 15, 15, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.seek(c.to);
    EXPECT_NEAR(player.currentTime(), c.playhead, kEps);
    EXPECT_NEAR(player.coarseTime(), c.playhead, kEps);
    EXPECT_NEAR(player.playerTime(), c.picture, kEps);
    EXPECT_EQ(player.previewClock().override(), c.picture);
  }
}

TEST_F(Transport, ScrubPausesAndStaysInsideTheProgramme) {
  player.seek(3);
  player.togglePlayback();
  player.scrub(15);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_DOUBLE_EQ(player.currentTime(), 10) << "a scrub goes no further than the end";
  EXPECT_DOUBLE_EQ(player.coarseTime(), 3) << "a scrub leaves the coarse time";
  EXPECT_EQ(player.previewClock().override(), 10);
}

TEST_F(Transport, ShuttleDoublesUpToFourAndTheOtherKeyRestartsAtOne) {
  player.seek(5);
  const float expected[] = {1, 2, 4, 4};
  for (float rate : expected) {
    player.shuttle(true);
    EXPECT_EQ(player.shuttleRate(), rate);
  }
  EXPECT_TRUE(player.isPlaying());
  player.shuttle(false);
  EXPECT_EQ(player.shuttleRate(), -1.0f);
  EXPECT_EQ(player.player().rate(), 0.0f) << "reverse play leaves the player paused";
  ASSERT_TRUE(player.previewClock().manual());
  EXPECT_EQ(player.previewClock().manual()->rate, -1.0);
  player.shuttle(false);
  EXPECT_EQ(player.shuttleRate(), -2.0f);
  player.shuttle(true);
  EXPECT_EQ(player.shuttleRate(), 1.0f);
}

TEST_F(Transport, ShuttleCarriesOnFromWhereThePictureStands) {
  player.seek(5);
  player.shuttle(true);  // 1×
  advance(0.5);          // 5.5
  player.shuttle(true);  // 2× from 5.5
  EXPECT_NEAR(player.currentTime(), 5.5, kEps);
  advance(1.0);  // 7.5
  EXPECT_NEAR(player.currentTime(), 7.5, kEps);
}

TEST_F(Transport, PlaybackStopsExactlyAtEitherEnd) {
  // Forward: the manual clock passes the end between two ticks.
  player.seek(9.9);
  player.togglePlayback();
  advance(0.05);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_NEAR(player.currentTime(), 9.95, kEps);
  advance(0.0496);  // 10 − 0.0004: within the stop margin
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.currentTime(), 10.0);
  EXPECT_EQ(player.coarseTime(), 10.0);
  EXPECT_FALSE(Peer::tickerRunning(player));

  // Reverse: within 0.0005 s of the start stops at 0.
  player.seek(0.2);
  player.shuttle(false);
  advance(0.1996);  // 0.0004
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.currentTime(), 0.0);
}

TEST_F(Transport, SeekDuringReverseShuttleReanchorsTheManualClock) {
  player.seek(6);
  player.shuttle(false);
  player.shuttle(false);  // −2
  advance(0.5);           // 5
  *uptime += 0.1;
  player.seek(8);
  ASSERT_TRUE(player.previewClock().manual());
  EXPECT_EQ(player.previewClock().manual()->anchorTime, 8);
  EXPECT_EQ(player.previewClock().manual()->anchorUptime, *uptime);
  EXPECT_EQ(player.shuttleRate(), -2.0f);
  advance(1);
  EXPECT_NEAR(player.currentTime(), 6, kEps);
}

TEST_F(Transport, SeekWhilePlayingWithoutSoundKeepsThePictureMoving) {
  player.seek(1);
  player.togglePlayback();
  advance(0.5);
  player.seek(6);
  advance(0.25);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_NEAR(player.currentTime(), 6.25, kEps);
}

TEST_F(Transport, PauseParksThePlayheadOnTheFrameNearestThePicture) {
  player.seek(2);
  player.togglePlayback();
  advance(0.75);
  *uptime += 0.004;  // between two ticks: the picture stands at 2.754 s, frame 82.62
  player.pause();
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.currentTime(), 83 / 30.0);
  EXPECT_EQ(player.coarseTime(), 83 / 30.0);
  EXPECT_EQ(player.previewClock().override(), player.currentTime());
}

// Every way the transport comes to rest puts the playhead, the coarse time
// and the paused picture on the same frame start of the document's grid.
TEST_F(Transport, EveryRestLandsOnTheFrameGridAtEachRate) {
  struct Gesture {
    const char* name;
    double raw;  // where the playhead would stand off the grid
    std::function<void(Transport&)> run;
    bool coarse = true;  // whether the gesture publishes the coarse time
  };
  const Gesture gestures[] = {
      {"a seek to a typed 0:02:02", 2 + 2 / 30.0,
       [](Transport& f) { f.player.seek(2 + 2 / 30.0); }},
      {"a scrub", 2.13, [](Transport& f) { f.player.scrub(2.13); }, false},
      {"J, then K 0.4175 s later", 8.5825,
       [](Transport& f) {
         f.player.seek(9);
         f.player.shuttle(false);
         *f.uptime += 0.4175;
         f.player.pause();
       }},
      {"L twice, then a toggle", 1 + 2 * 0.7313,
       [](Transport& f) {
         f.player.seek(1);
         f.player.shuttle(true);
         f.player.shuttle(true);
         *f.uptime += 0.7313;
         f.player.togglePlayback();
       }},
  };
  for (double rate : {24.0, 25.0, 29.97, 30.0}) {
    ProjectState doc = tenSeconds();
    doc.frameRate = rate;
    store.load(doc);
    const FrameGrid grid = FrameGrid::of(rate);
    ASSERT_EQ(player.frameGrid(), grid);
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(::testing::Message() << rate << " fps, " << g.name);
      player.seek(0.5);
      g.run(*this);
      ASSERT_FALSE(player.isPlaying());
      const double frame = grid.seconds(grid.nearestFrame(g.raw));
      EXPECT_EQ(player.currentTime(), frame);
      if (g.coarse) EXPECT_EQ(player.coarseTime(), frame);
      EXPECT_EQ(player.previewClock().override(), std::min(frame, 10.0));
      // The paused picture is that frame, composed at the export's time for it.
      const PreviewEngine::Tick shown = PreviewEngine::frameAt(frame, 0, rate);
      EXPECT_EQ(shown.index, grid.nearestFrame(g.raw));
      EXPECT_EQ(shown.seconds, frame);
    }
  }
}

TEST_F(Transport, CoarseTimeFollowsAtMostFourTimesASecond) {
  player.seek(0);
  player.togglePlayback();
  advance(0.3);
  EXPECT_NEAR(player.coarseTime(), 0.3, kEps);
  advance(0.1);
  EXPECT_NEAR(player.currentTime(), 0.4, kEps);
  EXPECT_NEAR(player.coarseTime(), 0.3, kEps);
  advance(0.2);
  EXPECT_NEAR(player.coarseTime(), 0.6, kEps);
}

TEST_F(Transport, DecoderBusyFollowsPlayingAndBusySinceMarksTheStart) {
  player.togglePlayback();
  EXPECT_TRUE(PlaybackController::decoderBusy());
  player.shuttle(true);  // playing again while playing
  EXPECT_TRUE(PlaybackController::decoderBusy());
  player.pause();
  EXPECT_FALSE(PlaybackController::decoderBusy());
}

TEST(EditPoints, CollectStartsEndsZeroAndTheProgrammeEnd) {
  ProjectState s;
  s.clips.append(PlaybackDocs::video(1, 2));       // 1, 3
  s.clips.append(PlaybackDocs::video(3, 4, 2));    // 3, 5 (twice as fast)
  s.clips.append(PlaybackDocs::video(6, 1.5, 0));  // speed 0: 6, 7.5
  s.audio.append(PlaybackDocs::sound(2.5, 6));     // 2.5, 8.5
  EXPECT_EQ(PlaybackController::nearestEditPoints(s),
            (QList<double>{0, 1, 2.5, 3, 5, 6, 7.5, 8.5}));
}

TEST_F(Transport, EditSteppingStepsPastAnEditItStandsOn) {
  struct Case {
    const char* name;
    double playhead;
    bool next;
    double lands;
  } cases[] = {
      {"previous, 0.01 s after a cut", 4.01, false, 2},
      {"previous, 0.03 s after a cut", 4.03, false, 4},
      {"next, 0.01 s before a cut", 3.99, true, 5},
      {"next, 0.03 s before a cut", 3.97, true, 4},
      {"next from the last edit stays", 10, true, 10},
      {"previous from 0 stays", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.seek(c.playhead);
    if (c.next)
      player.goToNextEdit(store.state());
    else
      player.goToPreviousEdit(store.state());
    EXPECT_NEAR(player.currentTime(), c.lands, kEps);
  }
}

// At 24 fps an edit at 4.0205 s lands on 4.0 s, 0.0205 s before itself:
// the next press goes on to the following edit rather than back to it, and
// the previous press from the later frame finds it.
TEST_F(Transport, EditSteppingNeverSticksOnAnEditBetweenFrames) {
  ProjectState doc;
  doc.clips.append(PlaybackDocs::video(0, 4.0205));
  doc.clips.append(PlaybackDocs::video(4.0205, 6));
  doc.frameRate = 24;
  store.load(doc);
  player.seek(3);
  player.goToNextEdit(store.state());
  EXPECT_EQ(player.currentTime(), 4.0);
  player.goToNextEdit(store.state());
  EXPECT_EQ(player.currentTime(), FrameGrid::of(24).snap(10.0205));
  player.seek(4.5);
  player.goToPreviousEdit(store.state());
  EXPECT_EQ(player.currentTime(), 4.0);
  player.goToPreviousEdit(store.state());
  EXPECT_EQ(player.currentTime(), 0.0);
}

}  // namespace
