#include "Engine/Project/DocumentQueries.h"

#include "ProjectFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProjectFixtures;
using namespace DocumentQueries;

TEST(DocumentQueries, ContainsIsHalfOpen) {
  const VideoClip c = videoClip(2, 3);
  EXPECT_TRUE(contains(c, 2));
  EXPECT_TRUE(contains(c, 4.999));
  EXPECT_FALSE(contains(c, 5));
}

TEST(DocumentQueries, TrackListingsSortStablyAndSpansListClipsFirst) {
  ProjectState s;
  VideoClip at5 = videoClip(5, 1, 1), at2a = videoClip(2, 1, 1), at2b = videoClip(2, 2, 1);
  s.clips = {at5, at2a, videoClip(0, 1, 0), at2b};
  const MotionClip title = motionClip(0.5, 1, 1);
  s.motions = {title};
  const QList<VideoClip> listed = clipsOnTrack(s, 1);
  ASSERT_EQ(listed.size(), 3);
  EXPECT_EQ(listed[0].id, at2a.id);
  EXPECT_EQ(listed[1].id, at2b.id);
  EXPECT_EQ(listed[2].id, at5.id);

  EXPECT_EQ(occupiedSpans(s, 1), (QList<Span>{{5, 6}, {2, 3}, {2, 4}, {0.5, 1.5}}));
  EXPECT_EQ(occupiedSpans(s, 1, at2a.id), (QList<Span>{{5, 6}, {2, 4}, {0.5, 1.5}}));
  EXPECT_EQ(occupiedSpans(s, 1, QSet<QUuid>{at5.id, title.id}), (QList<Span>{{2, 3}, {2, 4}}));
}

TEST(DocumentQueries, EndOfTrackUsesTheMotionFloor) {
  ProjectState s;
  s.motions = {motionClip(10, 0.05, 3)};
  EXPECT_DOUBLE_EQ(endOfTrack(s, 3), 10.2);
  EXPECT_EQ(endOfTrack(s, 0), 0);
}

TEST(DocumentQueries, TopClipPrefersHighestTrackThenDocumentOrder) {
  ProjectState s;
  const VideoClip low = videoClip(0, 5, 0), high = videoClip(1, 5, 2),
                  highLater = videoClip(2, 5, 2);
  s.clips = {low, high, highLater};
  s.disabledVideoTracks = {2};
  s.motions = {motionClip(20, 5, 5)};
  EXPECT_EQ(topClip(s, 3.0)->id, high.id);
  EXPECT_EQ(topClip(s, 0.5)->id, low.id);
  EXPECT_FALSE(topClip(s, 21));
}

TEST(DocumentQueries, LocksFollowTheItemKind) {
  ProjectState s;
  const MotionClip m = motionClip(0, 1, 1);
  const AudioClip a = audioClip(0, 1, 1);
  s.motions = {m};
  s.audio = {a};
  s.lockedVideoTracks = {1};
  EXPECT_TRUE(isItemLocked(s, m.id));
  EXPECT_FALSE(isItemLocked(s, a.id));
  EXPECT_FALSE(isItemLocked(s, QUuid::createUuid()));
  s.lockedAudioTracks = {1};
  EXPECT_TRUE(isItemLocked(s, a.id));
}

TEST(DocumentQueries, LengthAndTrackCounts) {
  ProjectState empty;
  EXPECT_EQ(totalDuration(empty), 0);
  EXPECT_EQ(usedVideoTrackCount(empty), 1);
  EXPECT_EQ(usedAudioTrackCount(empty), 1);

  ProjectState s;
  s.audio = {audioClip(4, 6, 2)};
  EXPECT_EQ(totalDuration(s), 10);
  s.clips = {videoClip(0, 20, 1, 4)};  // 5 s on the timeline
  s.motions = {motionClip(0, 1, 3)};
  s.videoTrackCount = 8;
  EXPECT_EQ(totalDuration(s), 10);
  EXPECT_EQ(usedVideoTrackCount(s), 4);
  EXPECT_EQ(usedAudioTrackCount(s), 3);
}

TEST(DocumentQueries, FrameDurationRational) {
  struct Case {
    double rate;
    qint32 timescale;
  };
  const Case cases[] = {{30, 30000},   {29.97, 29970}, {23.976, 23976},     {240, 120000},
                        {120, 120000}, {0.5, 1000},    {std::nan(""), 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ProjectState s;
    s.frameRate = c.rate;
    EXPECT_EQ(frameDurationRational(s), (FrameDuration{1000, c.timescale}));
  }
}
