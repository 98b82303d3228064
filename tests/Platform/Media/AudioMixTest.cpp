#include "Platform/Media/AudioMix.h"

#include <gtest/gtest.h>

namespace {

MediaTimeRange range(double start, double duration) {
  return {MediaTime::fromSeconds(start), MediaTime::fromSeconds(duration)};
}

}  // namespace

TEST(AudioMix, LevelIsOneBeforeRampsLinearInsideAndHoldsAfter) {
  AudioMixInputParameters p(3);
  p.setVolumeRamp(0.2f, 0.6f, range(2, 2));  // 2..4
  p.setVolumeRamp(0.8f, 0.0f, range(6, 1));  // 6..7, added out of order
  p.setVolumeRamp(0.6f, 0.6f, range(4, 0));  // empty: ignored
  struct Case {
    const char* name;
    double at;
    float level;
  };
  const Case cases[] = {
      {"before the first ramp", 1.99, 1.0f}, {"first ramp start", 2.0, 0.2f},
      {"first ramp middle", 3.0, 0.4f},      {"between ramps holds the end", 5.0, 0.6f},
      {"second ramp middle", 6.5, 0.4f},     {"after the last ramp holds", 60.0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(p.volumeAt(c.at), c.level, 1e-6);
  }
  EXPECT_EQ(p.ramps().size(), 2);
  EXPECT_EQ(p.ramps().first().range.start, MediaTime::fromSeconds(2));

  AudioMix mix;
  mix.inputParameters.append(std::make_shared<AudioMixInputParameters>(p));
  EXPECT_NE(mix.parametersFor(3), nullptr);
  EXPECT_EQ(mix.parametersFor(4), nullptr);
}
