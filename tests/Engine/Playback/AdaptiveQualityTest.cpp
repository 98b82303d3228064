#include "Engine/Playback/AdaptiveQuality.h"

#include <gtest/gtest.h>

namespace {

TEST(AdaptiveQuality, EntersAndLeavesDraftAtItsThresholds) {
  // 30 fps: draft above an average of 28.3 ms, full again below 11.7 ms
  // after more than 3 s in draft.
  struct Frame {
    double uptime;
    double cost;
    double rate;
    bool draft;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"the first frame sets the average; 28 ms stays full",
       {{100, 0.028, 1, false}, {100.03, 0.028, 1, false}}},
      {"a steady 30 ms enters draft once the average passes 28.3 ms",
       {{100, 0.020, 1, false},
        {100.03, 0.030, 1, false},   // 22.0
        {100.06, 0.030, 1, false},   // 23.6
        {100.09, 0.030, 1, false},   // 24.9
        {100.12, 0.030, 1, false},   // 25.9
        {100.15, 0.030, 1, false},   // 26.7
        {100.18, 0.030, 1, false},   // 27.4
        {100.21, 0.030, 1, false},   // 27.9
        {100.24, 0.030, 1, false},   // 28.32: not yet above 28.33
        {100.27, 0.030, 1, true},    // 28.66
        {100.30, 0.020, 1, true}}},  // 20 ms keeps draft: above 11.7 ms
      {"paused, an expensive frame never enters draft", {{100, 0.5, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdaptiveQuality q;
    int i = 0;
    for (const Frame& f : c.frames) {
      SCOPED_TRACE(i++);
      q.adapt(f.cost, f.rate, 30, f.uptime);
      EXPECT_EQ(q.isDraft(), f.draft);
    }
  }
}

TEST(AdaptiveQuality, CheapFramesRestoreFullOnlyAfterThreeSecondsOfDraft) {
  AdaptiveQuality q;
  q.adapt(0.040, 1, 30, 100);
  ASSERT_TRUE(q.isDraft());
  for (double t = 100.1; t < 102.95; t += 0.1) {
    q.adapt(0.002, 1, 30, t);
    EXPECT_TRUE(q.isDraft()) << t;
  }
  EXPECT_LT(q.frameCostEMA(), 0.35 / 30);
  q.adapt(0.002, 1, 30, 103.0);
  EXPECT_TRUE(q.isDraft()) << "exactly 3 s is not more than 3 s";
  q.adapt(0.002, 1, 30, 103.01);
  EXPECT_FALSE(q.isDraft());
}

TEST(AdaptiveQuality, APausedTickRestoresFullQuality) {
  AdaptiveQuality q;
  q.adapt(0.1, 1, 60, 10);
  ASSERT_TRUE(q.isDraft());
  EXPECT_TRUE(q.paused());
  EXPECT_EQ(q.quality().headroom, FrameComposer::kFull.headroom);
  EXPECT_FALSE(q.paused()) << "nothing changes the second time";
  EXPECT_DOUBLE_EQ(q.frameCostEMA(), 0.1) << "the average survives the pause";
}

}  // namespace
