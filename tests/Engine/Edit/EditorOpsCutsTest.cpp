// Cuts of one item, the topmost item and every track.

#include "EditFixtures.h"

using namespace EditFixtures;

TEST(EditorOpsCuts, VideoCutRespectsTheSourceEdgeGuardAtSpeed) {
  struct Case {
    const char* name;
    double at;
    bool cut;
    double wantLeftSource;
    double wantRightStart;
  };
  const Case cases[] = {
      {"0.02 s after the start of a speed-2 clip", 10.02, false, 0, 0},
      {"just inside the guard", 10.025, true, 0.05, 10.025},
      {"half a second in", 10.5, true, 1, 10.5},
      {"0.02 s before the end", 12.98, false, 0, 0},
      {"outside", 13.5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(10, 3, 0, 2)};  // 6 s of source at speed 2
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::splitVideoClip(s.clips[0].id, c.at, store), c.cut);
    if (!c.cut) {
      expectUntouched(store, before);
      continue;
    }
    expectSteps(store, before);
    const ProjectState& after = store.state();
    ASSERT_EQ(after.clips.size(), 2);
    EXPECT_EQ(after.clips[0].id, s.clips[0].id);  // the left half keeps the id
    EXPECT_NEAR(after.clips[0].sourceDuration, c.wantLeftSource, 1e-9);
    EXPECT_NEAR(after.clips[1].timelineStart, c.wantRightStart, 1e-9);
    EXPECT_NEAR(after.clips[1].sourceStart, 10 + c.wantLeftSource, 1e-9);
    EXPECT_NEAR(after.clips[0].sourceDuration + after.clips[1].sourceDuration, 6, 1e-9);
  }
}

TEST(EditorOpsCuts, LinkedPairBecomesTwoPairs) {
  struct Case {
    const char* name;
    double soundStart;
    double soundLength;
    bool soundCut;
    double wantSoundCut;
  };
  const Case cases[] = {
      {"in step", 0, 4, true, 2},
      {"sound starts 0.005 s before the cut", 1.995, 2, true, 0.01},
      {"sound already ended", 0, 1.5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip v = video(0, 4);
    AudioClip a = sound(c.soundStart, c.soundLength, 1);
    linkPair(v, a);
    s.clips = {v};
    s.audio = {a};
    const auto right = checkedStep(s, [&] { return EditorOps::applySplitVideo(v.id, 2, s); });
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(s.clips[0].linkID, v.linkID);
    if (!c.soundCut) {
      EXPECT_EQ(s.audio.size(), 1);
      EXPECT_FALSE(s.clips[1].linkID.has_value());
      continue;
    }
    ASSERT_EQ(s.audio.size(), 2);
    EXPECT_NEAR(s.audio[0].sourceDuration, c.wantSoundCut, 1e-9);
    EXPECT_EQ(s.audio[0].linkID, v.linkID);
    EXPECT_TRUE(s.clips[1].linkID.has_value());
    EXPECT_NE(s.clips[1].linkID, v.linkID);
    EXPECT_EQ(s.audio[1].linkID, s.clips[1].linkID);
    EXPECT_NEAR(s.audio[1].timelineStart, c.soundStart + c.wantSoundCut, 1e-9);
  }
}

TEST(EditorOpsCuts, MotionCutNeedsAQuarterSecondEachSide) {
  ProjectState s;
  MotionClip m = motion(3, 2, 1);
  MotionLayer layer;
  MotionAnimation fade;
  fade.startSec = 1.5;
  fade.endSec = 2;
  layer.animations = {fade};
  m.spec.layers = {layer};
  s.motions = {m};
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  const History before(store);
  EXPECT_FALSE(EditorOps::splitMotionClip(m.id, 3.1, store));
  EXPECT_FALSE(EditorOps::splitMotionClip(m.id, 4.8, store));
  expectUntouched(store, before);
  ASSERT_TRUE(EditorOps::splitMotionClip(m.id, 4, store));
  expectSteps(store, before);
  const auto& after = store.state().motions;
  ASSERT_EQ(after.size(), 2);
  EXPECT_DOUBLE_EQ(after[0].spec.durationSeconds, 1);
  EXPECT_DOUBLE_EQ(after[1].spec.durationSeconds, 1);
  EXPECT_DOUBLE_EQ(after[1].timelineStart, 4);
  EXPECT_NE(after[1].id, m.id);
  // The right half plays on from the cut: its ramp runs 1 s earlier.
  EXPECT_DOUBLE_EQ(after[1].spec.layers[0].animations[0].startSec, 0.5);
  EXPECT_DOUBLE_EQ(after[0].spec.layers[0].animations[0].startSec, 1.5);
}

TEST(EditorOpsCuts, TopmostItemIsCutAndALockedOneBlocks) {
  // The video clip sits on track 2 over 0...4.
  struct Case {
    const char* name;
    int motionTrack;
    int lockedTrack;
    double at;
    bool result;
    int clips;
    int motions;
  };
  const Case cases[] = {
      {"equal tracks cut the video clip", 2, -1, 2, true, 2, 1},
      {"higher motion clip is cut", 3, -1, 2, true, 1, 2},
      {"locked top motion clip blocks", 3, 3, 2, false, 1, 1},
      {"locked top video clip blocks the title below", 1, 2, 2, false, 1, 1},
      {"nothing under the time", 3, -1, 5, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 4, 2)};
    s.motions = {motion(0, 4, c.motionTrack)};
    if (c.lockedTrack >= 0) s.lockedVideoTracks = {c.lockedTrack};
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::splitClip(c.at, store), c.result);
    if (!c.result) expectUntouched(store, before);
    EXPECT_EQ(store.state().clips.size(), c.clips);
    EXPECT_EQ(store.state().motions.size(), c.motions);
  }
}

TEST(EditorOpsCuts, SoundCutGoesThroughItsPictureUnlessThePictureIsLocked) {
  struct Case {
    const char* name;
    bool lockPicture;
    int wantClips;
    bool rightLinked;
  };
  const Case cases[] = {
      {"picture cut takes the sound", false, 2, true},
      {"locked picture: sound alone", true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip v = video(0, 4, 1);
    AudioClip a = sound(0, 4, 0);
    linkPair(v, a);
    s.clips = {v};
    s.audio = {a};
    if (c.lockPicture) s.lockedVideoTracks = {1};
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    ASSERT_TRUE(EditorOps::splitAudio(a.id, 2, store));
    expectSteps(store, before);
    EXPECT_EQ(store.state().clips.size(), c.wantClips);
    ASSERT_EQ(store.state().audio.size(), 2);
    EXPECT_EQ(store.state().audio[0].linkID, v.linkID);
    EXPECT_EQ(store.state().audio[1].linkID.has_value(), c.rightLinked);
  }
}

TEST(EditorOpsCuts, SoundCutRefusals) {
  ProjectState s;
  AudioClip locked = sound(0, 4, 1), free = sound(0, 4, 0);
  s.audio = {locked, free};
  s.lockedAudioTracks = {1};
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  const History before(store);
  EXPECT_FALSE(EditorOps::splitAudio(locked.id, 2, store));
  EXPECT_FALSE(EditorOps::splitAudio(free.id, 4, store));     // outside
  EXPECT_FALSE(EditorOps::splitAudio(free.id, 0.04, store));  // edge guard
  EXPECT_FALSE(EditorOps::splitAudio(QUuid::createUuid(), 2, store));
  expectUntouched(store, before);

  // A linked picture under the time whose own cut is refused (0.02 s into
  // it) blocks the cut: the sound is not cut alone.
  ProjectState pair;
  VideoClip v = video(1.98, 2, 1);
  AudioClip a = sound(0, 4, 0);
  linkPair(v, a);
  pair.clips = {v};
  pair.audio = {a};
  ProjectStore pairStore;
  pairStore.load(pair);
  const History pairBefore(pairStore);
  EXPECT_FALSE(EditorOps::splitAudio(a.id, 2, pairStore));
  expectUntouched(pairStore, pairBefore);
}

TEST(EditorOpsCuts, AllTracksRecordsOneStepPerCut) {
  ProjectState s;
  VideoClip v = video(0, 4, 0);
  AudioClip a = sound(0, 4, 0);
  linkPair(v, a);
  s.clips = {v, video(0, 4, 3)};
  s.audio = {a};
  s.motions = {motion(1, 3, 1)};
  s.lockedVideoTracks = {3};
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  const History before(store);
  EXPECT_TRUE(EditorOps::splitAllTracks(2, store));
  expectSteps(store, before, 2);  // the pair, then the motion clip
  EXPECT_EQ(store.state().clips.size(), 3);
  EXPECT_EQ(store.state().audio.size(), 2);
  EXPECT_EQ(store.state().motions.size(), 2);

  const History cut(store);
  EXPECT_FALSE(EditorOps::splitAllTracks(2, store));  // every piece now starts or ends there
  expectUntouched(store, cut);
}
