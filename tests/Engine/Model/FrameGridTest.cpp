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

}  // namespace
