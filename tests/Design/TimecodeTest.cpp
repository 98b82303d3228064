#include "Design/Timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

TEST(Timecode, FormatsMinutesUnderAnHourAndHoursFromOneOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double seconds;
    int fps;
    const char* text;
  } cases[] = {
      {"minutes are not padded", 83.5, 30, "1:23:15"},
      {"hours, minutes padded", 3725.5, 25, "1:02:05:12"},
      {"zero", 0, 30, "0:00:00"},
      {"negative is zero", -2, 30, "0:00:00"},
      {"not a number is zero", nan, 30, "0:00:00"},
      {"infinity is zero", inf, 30, "0:00:00"},
      {"minus infinity is zero", -inf, 30, "0:00:00"},
      {"frames never reach fps", 59.999, 30, "0:59:29"},
      {"last frame before the hour", 3599.5, 24, "59:59:12"},
      {"exactly one hour", 3600, 24, "1:00:00:00"},
      {"just under a second", 0.99999, 24, "0:00:23"},
      {"ten hours", 36000 + 61.25, 24, "10:01:01:06"},
      {"a rate of zero shows frame 00", 1.5, 0, "0:01:00"},
      {"a negative rate shows frame 00", 1.5, -30, "0:01:00"},
      {"one frame per second", 5.9, 1, "0:05:00"},
      {"a frame's start read as a double below it", 94.0 / 30, 30, "0:03:04"},
      {"a millionth of a frame before the next second", 2 - 1e-8, 30, "0:02:00"},
      {"just before a frame is still the frame before", 94.0 / 30 - 1e-4, 30, "0:03:03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Timecode::format(c.seconds, c.fps).toStdString(), c.text);
  }
}

// Every frame start of the first ten minutes, made the two ways callers make
// them (k / fps, and the sum of whole seconds and frames), reads as its own
// frame at the rates that divide a second evenly and at the ruler's 30.
TEST(Timecode, EveryFrameStartReadsAsItsOwnFrame) {
  for (int fps : {24, 25, 30, 60}) {
    SCOPED_TRACE(fps);
    int wrong = 0;
    const int frames = 600 * fps;
    for (int k = 0; k < frames; ++k) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%d:%02d:%02d", k / fps / 60, k / fps % 60, k % fps);
      const double quotient = double(k) / fps;
      const double summed = double(k / fps) + double(k % fps) / fps;
      for (double t : {quotient, summed}) {
        if (Timecode::format(t, fps).toStdString() != expected && ++wrong <= 5)
          ADD_FAILURE() << "frame " << k << " at " << t << " s reads "
                        << Timecode::format(t, fps).toStdString() << ", not " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
