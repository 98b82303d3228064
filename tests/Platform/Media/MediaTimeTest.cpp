#include "Platform/Media/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(MediaTime, FromSecondsRoundsToTheNearestTickHalvesAwayFromZero) {
  struct Case {
    const char* name;
    double seconds;
    int64_t ticks;
  };
  const Case cases[] = {
      {"exact", 2.5, 1500},
      {"just under half a tick", 0.0008, 0},  // 0.48 ticks
      {"half a tick up", 1.0 / 1200, 1},
      {"half a tick down", -1.0 / 1200, -1},
      {"4.995 s", 4.995, 2997},
      {"one ms", 0.001, 1},  // 0.6 ticks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MediaTime t = MediaTime::fromSeconds(c.seconds);
    EXPECT_TRUE(t.isNumeric());
    EXPECT_EQ(t.timescale, 600);
    EXPECT_EQ(t.value, c.ticks);
  }
  EXPECT_FALSE(MediaTime::fromSeconds(std::nan("")).valid);
  EXPECT_TRUE(MediaTime::fromSeconds(std::numeric_limits<double>::infinity()).indefinite);
}

TEST(MediaTime, ConvertScaleRoundsHalfAwayFromZero) {
  struct Case {
    const char* name;
    MediaTime from;
    int32_t scale;
    int64_t value;
  };
  const Case cases[] = {
      {"600 to 48000 is exact", MediaTime::make(7, 600), 48000, 560},
      {"1 of 3 to 2 rounds up from .67", MediaTime::make(1, 3), 2, 1},
      {"1 of 4 to 2: half goes away from zero", MediaTime::make(1, 4), 2, 1},
      {"-1 of 4 to 2: half goes away from zero", MediaTime::make(-1, 4), 2, -1},
      {"1 of 5 to 2 rounds down from .4", MediaTime::make(1, 5), 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.from.convertScale(c.scale).value, c.value);
  }
}

TEST(MediaTime, ArithmeticAndComparisonAreExactAcrossScales) {
  const MediaTime a = MediaTime::make(1, 3);      // 1/3 s
  const MediaTime b = MediaTime::make(200, 600);  // 1/3 s
  EXPECT_EQ(a, b);
  EXPECT_LT(MediaTime::make(333, 1000), a);
  const MediaTime sum = MediaTime::make(8, 1) - MediaTime::make(9, 2);  // 3.5 s
  EXPECT_DOUBLE_EQ(sum.seconds(), 3.5);
  EXPECT_FALSE((MediaTime::invalidTime() + a).valid);
  EXPECT_TRUE((MediaTime::indefiniteTime() + a).indefinite);
  EXPECT_GT(MediaTime::indefiniteTime(), MediaTime::make(1000000, 1));
}
