// Moving one item to a time and track.

#include "EditFixtures.h"

using namespace EditFixtures;

TEST(EditorOpsMoves, ClipLandsClearOfTheTrackAndCarriesItsFirstSound) {
  struct Case {
    const char* name;
    bool lockSoundTrack;
    double wantSound;
  };
  const Case cases[] = {{"sound follows by the same shift", false, 5},
                        {"sound on a locked track stays", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip moved = video(1, 2, 0);
    AudioClip first = sound(1, 2, 0), second = sound(1, 2, 1);
    linkPair(moved, first);
    second.linkID = moved.linkID;
    s.clips = {moved, video(2, 3, 1)};
    s.audio = {first, second};
    if (c.lockSoundTrack) s.lockedAudioTracks = {0};
    ProjectStore store;
    store.load(s);
    // A sound on a locked track stays behind: the pair drifts apart.
    const CheckEveryStep checked(
        store, c.lockSoundTrack ? Findings{TimelineLintKeys::desyncedLink} : Findings{});
    const History before(store);
    ASSERT_TRUE(EditorOps::moveClip(moved.id, 4, 1, store));
    expectSteps(store, before);
    const ProjectState& after = store.state();
    EXPECT_DOUBLE_EQ(after.clips[0].timelineStart, 5);  // 4 overlaps 2...5; 5 is nearer than 0
    EXPECT_EQ(after.clips[0].track, 1);
    EXPECT_DOUBLE_EQ(after.audio[0].timelineStart, c.wantSound);
    EXPECT_DOUBLE_EQ(after.audio[1].timelineStart, 1);  // further members stay
  }
}

TEST(EditorOpsMoves, TargetTrackIsClampedIntoRange) {
  struct Case {
    const char* name;
    qint64 fromTrack;
    std::optional<int> toTrack;
    int wantTrack;
    int wantCount;
  };
  const Case cases[] = {
      {"above 7", 1, 12, 7, 8},
      {"below 0", 1, -1, 0, 2},
      {"own track", 1, std::nullopt, 1, 2},
      {"own track far out of range", qint64(1) << 32, std::nullopt, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 2)};
    s.clips[0].track = c.fromTrack;
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    ASSERT_TRUE(EditorOps::moveClip(s.clips[0].id, 3, c.toTrack, store));
    EXPECT_EQ(store.state().clips[0].track, c.wantTrack);
    EXPECT_EQ(store.state().videoTrackCount, c.wantCount);
  }
}

TEST(EditorOpsMoves, LockedOrMissingItemsAreRefusedButLockedDestinationsAreNot) {
  ProjectState s;
  const VideoClip locked = video(0, 2, 1);
  const MotionClip free = motion(0, 2, 2);
  const AudioClip lockedSound = sound(0, 2, 1);
  s.clips = {locked};
  s.motions = {free};
  s.audio = {lockedSound};
  s.lockedVideoTracks = {1, 3};
  s.lockedAudioTracks = {1};
  s.videoTrackCount = 4;
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  const History before(store);
  EXPECT_FALSE(EditorOps::moveClip(locked.id, 5, 0, store));
  EXPECT_FALSE(EditorOps::moveAudio(lockedSound.id, 5, 0, store));
  EXPECT_FALSE(EditorOps::moveMotion(QUuid::createUuid(), 5, 0, store));
  EXPECT_FALSE(EditorOps::moveClip(free.id, 5, 0, store));  // not a video clip
  expectUntouched(store, before);
  EXPECT_TRUE(EditorOps::moveMotion(free.id, 5, 3, store));
  EXPECT_EQ(store.state().motions[0].track, 3);
}

TEST(EditorOpsMoves, ShortMotionCountsTwoTenthsWhenFindingRoom) {
  ProjectState s;
  const MotionClip title = motion(0, 0.1, 1);
  s.motions = {title, motion(1, 1, 2)};
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  ASSERT_TRUE(EditorOps::moveMotion(title.id, 0.85, 2, store));
  EXPECT_DOUBLE_EQ(store.state().motions[0].timelineStart, 0.8);
}

TEST(EditorOpsMoves, AudioMoveDropsEmptyTopLanesAndCarriesThePicture) {
  ProjectState s;
  VideoClip picture = video(2, 2, 0);
  AudioClip moved = sound(2, 2, 3);
  linkPair(picture, moved);
  s.clips = {picture};
  s.audio = {moved};
  s.audioTrackCount = 4;
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  ASSERT_TRUE(EditorOps::moveAudio(moved.id, 5, 0, store));
  EXPECT_EQ(store.state().audioTrackCount, 2);
  EXPECT_DOUBLE_EQ(store.state().audio[0].timelineStart, 5);
  EXPECT_DOUBLE_EQ(store.state().clips[0].timelineStart, 5);
}
