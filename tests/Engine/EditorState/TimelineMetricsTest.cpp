// Mapping y positions to lanes and the lane geometry.

#include "Engine/EditorState/TimelineMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Lane = TimelineMetrics::Lane;

TimelineMetrics metrics(int video, int audio, qreal scale = 1) {
  TimelineMetrics m;
  m.trackScale = scale;
  m.videoTrackCount = video;
  m.audioTrackCount = audio;
  return m;
}

TEST(TimelineMetrics, YMapsToLanesTopDownWithTheSpacingInTheRowAbove) {
  struct Case {
    qreal y;
    std::optional<Lane> lane;
  };
  const Case cases[] = {
      {0, Lane::video(1)},          {10, Lane::video(1)},
      {45.9, Lane::video(1)},       {46, Lane::video(0)},
      {50, Lane::video(0)},         {91.9, Lane::video(0)},
      {92, Lane::audio(0)},         {115.9, Lane::audio(0)},
      {116, Lane::audio(1)},        {139.9, Lane::audio(1)},
      {140, std::nullopt},          {-1, std::nullopt},
      {std::nan(""), std::nullopt}, {std::numeric_limits<qreal>::infinity(), std::nullopt},
      {1e300, std::nullopt},
  };
  const TimelineMetrics m = metrics(2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(m.lane(c.y), c.lane);
  }
  EXPECT_EQ(m.totalHeight(), 138);
}

TEST(TimelineMetrics, LaneTopsAndPitchesFollowTheScale) {
  const TimelineMetrics half = metrics(3, 2, 0.5);
  EXPECT_EQ(half.videoPitch(), 24);
  EXPECT_EQ(half.audioPitch(), 13);
  EXPECT_EQ(half.videoTrackTop(2), 0);
  EXPECT_EQ(half.videoTrackTop(0), 48);
  EXPECT_EQ(half.audioTrackTop(1), 85);
  // Every lane's top maps back to that lane.
  for (int t = 0; t < 3; ++t) EXPECT_EQ(half.lane(half.videoTrackTop(t)), Lane::video(t));
  for (int t = 0; t < 2; ++t) EXPECT_EQ(half.lane(half.laneTop(Lane::audio(t))), Lane::audio(t));
  EXPECT_EQ(half.totalHeight(), 4 * 2 + 3 * 22 + 2 * 11);

  EXPECT_FALSE(metrics(0, 0).lane(0).has_value());
  EXPECT_EQ(metrics(0, 0).totalHeight(), 0);
  EXPECT_EQ(metrics(0, 1).lane(5), Lane::audio(0));
}

TEST(TimelineMetrics, TimesAndXPositionsConvertAtTheZoom) {
  TimelineMetrics m = metrics(1, 1);
  m.pps = 40;
  EXPECT_EQ(m.x(2.5), 100);
  EXPECT_EQ(m.seconds(100), 2.5);
}

}  // namespace
