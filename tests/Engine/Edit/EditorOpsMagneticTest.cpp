// The magnetic primary track and the tidying of empty top tracks.

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsInternal.h"

using namespace EditFixtures;

namespace {

constexpr EditorOps::PackOptions kMagnet{.magnetic = true};

}  // namespace

TEST(EditorOpsMagnetic, PacksTrackZeroWithSoundsAndTransitions) {
  ProjectState s;
  VideoClip a = video(1, 2), b = video(5, 1), c = video(6, 1), upper = video(4, 2, 1);
  AudioClip bSound = sound(5, 1);
  linkPair(b, bSound);
  MotionClip title = motion(8, 0.1, 0);
  Transition cut;  // between b and c
  cut.track = 0;
  cut.time = 6;
  Marker marker;
  marker.time = 5;
  s.clips = {a, b, c, upper};
  s.audio = {bSound};
  s.motions = {title};
  s.transitions = {cut};
  s.markers = {marker};

  checkedStep(s, [&] { return EditorOps::packPrimary(s, kMagnet); });
  EXPECT_DOUBLE_EQ(s.clips[0].timelineStart, 0);
  EXPECT_DOUBLE_EQ(s.clips[1].timelineStart, 2);
  EXPECT_DOUBLE_EQ(s.clips[2].timelineStart, 3);
  EXPECT_DOUBLE_EQ(s.motions[0].timelineStart, 4);  // a 0.1 s title counts 0.2 s
  EXPECT_DOUBLE_EQ(s.clips[3].timelineStart, 4);    // higher tracks stay
  EXPECT_DOUBLE_EQ(s.audio[0].timelineStart, 2);    // the linked sound follows
  ASSERT_EQ(s.transitions.size(), 1);
  EXPECT_DOUBLE_EQ(s.transitions[0].time, 3);  // moves with its cut
  EXPECT_DOUBLE_EQ(s.markers[0].time, 5);
}

TEST(EditorOpsMagnetic, OptionAndLocksDecideWhetherAnythingMoves) {
  ProjectState gappy;
  gappy.clips = {video(1, 2), video(5, 1)};
  struct Case {
    const char* name;
    bool magnet;
    bool lockTrack0;
    bool packs;
  };
  const Case cases[] = {
      {"magnet off", false, false, false},
      {"magnet on", true, false, true},
      {"track 0 locked", true, true, false},
      {"track 0 locked, magnet off", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = gappy;
    if (c.lockTrack0) s.lockedVideoTracks = {0};
    checkedStep(s, [&] { return EditorOps::packPrimary(s, {.magnetic = c.magnet}); });
    EXPECT_EQ(s.clips[0].timelineStart == 0, c.packs);
    if (!c.packs) {
      EXPECT_TRUE(s.clips == gappy.clips);
    }
  }
}

TEST(EditorOpsMagnetic, LeavesNearlyPackedItemsAndLockedSoundsAlone) {
  ProjectState s;
  VideoClip a = video(0.0004, 2), b = video(3, 1);
  AudioClip bSound = sound(3, 1, 1);
  linkPair(b, bSound);
  s.clips = {a, b};
  s.audio = {bSound};
  s.lockedAudioTracks = {1};
  // The locked sound stays behind its moved picture.
  checkedStep(s, [&] { return EditorOps::packPrimary(s, kMagnet); },
              {TimelineLintKeys::desyncedLink});
  EXPECT_DOUBLE_EQ(s.clips[0].timelineStart, 0.0004);  // within 5e-4 s: untouched
  EXPECT_DOUBLE_EQ(s.clips[1].timelineStart, 2);
  EXPECT_DOUBLE_EQ(s.audio[0].timelineStart, 3);
}

TEST(EditorOpsMagnetic, EmptyTopTracksAreRemovedDownToTwo) {
  ProjectState s;
  s.videoTrackCount = 5;
  s.motions = {motion(0, 1, 2)};
  s.audioTrackCount = 4;
  s.audio = {sound(0, 1, 0), sound(0, 1, 2)};
  checkedStep(s, [&] { return EditorOps::pruneEmptyTopTracks(s); });
  EXPECT_EQ(s.videoTrackCount, 3);
  EXPECT_EQ(s.audioTrackCount, 3);

  ProjectState empty;
  empty.videoTrackCount = 4;
  checkedStep(empty, [&] { return EditorOps::pruneEmptyTopTracks(empty); });
  EXPECT_EQ(empty.videoTrackCount, 2);
}
