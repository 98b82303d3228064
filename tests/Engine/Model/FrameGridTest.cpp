// The project's frame grid: its frames are the export's frames at every
// rate and stay so for hours, and the snaps the playhead takes keep to the
// limits they are given.

#include "Engine/Model/FrameGrid.h"
#include "Platform/Media/MediaTime.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(FrameGrid, FramesAreTheExportsFramesAtEveryRateWithoutDrift) {
  struct Case {
    const char* name;
    double rate;
    qint32 timescale;
  } cases[] = {
      {"24", 24, 24000},
      {"25", 25, 25000},
      {"29.97", 29.97, 29970},
      {"29.97 written as 30000/1001", 30000.0 / 1001.0, 29970},
      {"30", 30, 30000},
      {"23.976", 23.976, 23976},
      {"above 120 is 120", 240, 120000},
      {"below 1 is one frame a second", 0.5, 1000},
      {"not a number is one frame a second", std::numeric_limits<double>::quiet_NaN(), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameGrid grid = FrameGrid::of(c.rate);
    EXPECT_EQ(grid.value, 1000);
    EXPECT_EQ(grid.timescale, c.timescale);
    // Frames near the start, the frames either side of a title's start,
    // and the first frame after an hour, ten hours and a year at the rate.
    const double perSecond = grid.fps();
    const qint64 frames[] = {0,
                             1,
                             62,
                             63,
                             qint64(3600 * perSecond),
                             qint64(36000 * perSecond),
                             qint64(365.0 * 86400 * perSecond)};
    for (qint64 k : frames) {
      SCOPED_TRACE(k);
      const double t = grid.seconds(k);
      // The export composes and stamps its frame k at this very time.
      EXPECT_EQ(t, MediaTime::make(k * grid.value, grid.timescale).seconds());
      EXPECT_EQ(grid.nearestFrame(t), k);
      EXPECT_EQ(grid.frameAt(t), k);
      EXPECT_EQ(grid.snap(t), t);
      // Between two frames: the nearest start, and the frame still showing.
      const double frame = 1 / grid.fps();
      EXPECT_EQ(grid.nearestFrame(t + 0.4 * frame), k);
      EXPECT_EQ(grid.nearestFrame(t + 0.6 * frame), k + 1);
      EXPECT_EQ(grid.frameAt(t + 0.999 * frame), k);
    }
  }
}

TEST(FrameGrid, SnapsWithinLimitsTakeTheNearestFrameThatFits) {
  const FrameGrid at24 = FrameGrid::of(24);
  const FrameGrid at30 = FrameGrid::of(30);
  struct Case {
    const char* name;
    FrameGrid grid;
    double t, upper;
    double expected;
  } cases[] = {
      {"2 s and 2 frames at 30, read at 24", at24, 2 + 2 / 30.0, 100, at24.seconds(50)},
      {"62.5 frames rounds away from zero", at24, 62.5 / 24, 100, at24.seconds(63)},
      {"negative is 0", at24, -3, 100, 0},
      {"not a number is 0", at24, std::numeric_limits<double>::quiet_NaN(), 100, 0},
      {"infinity is held to the limit's frame", at30, INFINITY, 40, 40},
      {"the nearest frame past an off-grid limit falls back below it", at30, 40.02, 40.01, 40},
      {"the nearest frame under the limit stays", at30, 40.005, 40.01, 40},
      {"a limit below one frame", at30, 0.03, 0.02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.grid.snapWithin(c.t, c.upper), c.expected);
  }
}

// The end of a programme is reached less than one frame before it: where a
// stop at an end between frames lands (up to half a frame early, more than
// 1/60 s below 30 fps) and any frame start closer than a whole frame. The
// frame exactly one frame before an end on the grid still has a frame to
// play; the tolerance keeps short frames from counting as playable.
TEST(FrameGrid, TheEndIsLessThanOneFrameBeforeIt) {
  const FrameGrid at24 = FrameGrid::of(24);
  const FrameGrid at2997 = FrameGrid::of(29.97);
  const FrameGrid at120 = FrameGrid::of(120);
  constexpr double kTolerance = 1.0 / 60;
  struct Case {
    const char* name;
    FrameGrid grid;
    double t, endFrames;
    bool atEnd;
  } cases[] = {
      {"24: the stop 0.45 frame before an end between frames", at24, at24.seconds(240), 240.45,
       true},
      {"24: 0.9 frame before", at24, at24.seconds(240), 240.9, true},
      {"24: 1.45 frames before", at24, at24.seconds(239), 240.45, false},
      {"24: a whole frame before an end on the grid", at24, at24.seconds(239), 240, false},
      {"24: on an end on the grid", at24, at24.seconds(240), 240, true},
      {"24: the end's own frame, past it", at24, at24.seconds(241), 240.6, true},
      {"24: far past the end", at24, 25, 240, true},
      {"29.97: the stop 0.4998 frame before, just over 1/60 s", at2997, at2997.seconds(300),
       300.4998, true},
      {"29.97: 0.7 frame before", at2997, at2997.seconds(300), 300.7, true},
      {"29.97: 1.7 frames before", at2997, at2997.seconds(299), 300.7, false},
      {"120: one frame before, inside the tolerance", at120, at120.seconds(1199), 1200, true},
      {"120: three frames before", at120, at120.seconds(1197), 1200, false},
      {"not a number", at24, std::numeric_limits<double>::quiet_NaN(), 240, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.grid.atEnd(c.t, c.endFrames * c.grid.seconds(1), kTolerance), c.atEnd);
  }
}

}  // namespace
