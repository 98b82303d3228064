// Which footage a motion clip behind the subject stands in front of.

#include "Engine/Subject/SubjectFootage.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>

namespace {

TEST(SubjectFootage, FootageUnderIsOnTheTrackOrBelowAndOverlapsStrictly) {
  ProjectState s;
  s.clips = {RecordBuilders::videoClip(0, 4, 1),      // same track, overlapping
             RecordBuilders::videoClip(0, 10, 0),     // below, overlapping
             RecordBuilders::videoClip(0, 10, 2),     // above
             RecordBuilders::videoClip(0, 2, 0),      // ends where the text starts
             RecordBuilders::videoClip(5.15, 3, 0)};  // starts inside the 0.2 s minimum
  MotionClip text = RecordBuilders::motionClip(2, 0, 1);
  text.spec.durationSeconds = 0.1;  // lasts 0.2 s
  text.timelineStart = 5;
  s.clips[0].sourceDuration = 6;
  const QList<VideoClip> under = SubjectFootage::footageUnder(s, text);
  ASSERT_EQ(under.size(), 3);
  EXPECT_EQ(under.at(0).id, s.clips.at(0).id);
  EXPECT_EQ(under.at(1).id, s.clips.at(1).id);
  EXPECT_EQ(under.at(2).id, s.clips.at(4).id);

  text.timelineStart = 2;  // the clip ending at 2 s is still not under it
  text.spec.durationSeconds = 1;
  const QList<VideoClip> touching = SubjectFootage::footageUnder(s, text);
  EXPECT_EQ(touching.size(), 2);
  for (const VideoClip& v : touching) EXPECT_NE(v.id, s.clips.at(3).id);
}

}  // namespace
