// Link groups and the legality helpers.

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsInternal.h"

using namespace EditFixtures;

TEST(EditorOpsLinks, LinkedIdsCollectTheWholeGroupAndNothingForMotion) {
  ProjectState s;
  VideoClip v = video(0, 4);
  AudioClip a1 = sound(0, 4);
  AudioClip a2 = sound(0, 4, 1);
  linkPair(v, a1);
  a2.linkID = v.linkID;
  MotionClip m = motion(0, 2);
  s.clips = {v};
  s.audio = {a1, a2};
  s.motions = {m};
  EXPECT_EQ(EditorOps::linkedIDs(v.id, s), (QSet<QUuid>{v.id, a1.id, a2.id}));
  EXPECT_EQ(EditorOps::linkedIDs(a2.id, s), (QSet<QUuid>{v.id, a1.id, a2.id}));
  EXPECT_EQ(EditorOps::linkedIDs(m.id, s), QSet<QUuid>{m.id});
  const QUuid stranger = QUuid::createUuid();
  EXPECT_EQ(EditorOps::linkedIDs(stranger, s), QSet<QUuid>{stranger});
}

TEST(EditorOpsLinks, LinkOffsetIsSoundMinusPictureFromEitherSide) {
  ProjectState s;
  VideoClip v = video(2, 4);
  AudioClip a = sound(2.5, 4);
  linkPair(v, a);
  s.clips = {v};
  s.audio = {a};
  EXPECT_DOUBLE_EQ(EditorOps::linkOffset(v.id, s).value(), 0.5);
  EXPECT_DOUBLE_EQ(EditorOps::linkOffset(a.id, s).value(), 0.5);
  s.audio[0].linkID = QUuid::createUuid();
  EXPECT_FALSE(EditorOps::linkOffset(v.id, s).has_value());
}

TEST(EditorOpsLinks, LinkAndUnlinkRecordOneStepOrNothing) {
  ProjectState s;
  VideoClip v = video(0, 4);
  AudioClip oldSound = sound(0, 4);
  AudioClip newSound = sound(0, 4, 1);
  linkPair(v, oldSound);
  s.clips = {v};
  s.audio = {oldSound, newSound};
  s.lockedVideoTracks = {0};  // locks are not looked at
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);

  History h0(store);
  EXPECT_FALSE(EditorOps::link(v.id, QUuid::createUuid(), store));
  EXPECT_FALSE(EditorOps::link(QUuid::createUuid(), newSound.id, store));
  expectUntouched(store, h0);

  EXPECT_TRUE(EditorOps::link(v.id, newSound.id, store));
  expectSteps(store, h0);
  const ProjectState& linked = store.state();
  EXPECT_EQ(linked.clips[0].linkID, linked.audio[1].linkID);
  EXPECT_EQ(linked.audio[0].linkID, oldSound.linkID);  // left dangling
  EXPECT_NE(linked.clips[0].linkID, oldSound.linkID);

  History h1(store);
  EXPECT_FALSE(EditorOps::unlink(oldSound.id, store));  // alone in its group
  expectUntouched(store, h1);
  EXPECT_TRUE(EditorOps::unlink(newSound.id, store));
  expectSteps(store, h1);
  EXPECT_FALSE(store.state().clips[0].linkID.has_value());
  EXPECT_FALSE(store.state().audio[1].linkID.has_value());
}

TEST(EditorOpsLinks, DanglingLinksAreClearedOnBothSides) {
  ProjectState s;
  const QUuid onlyVideo = QUuid::createUuid();
  const QUuid onlySound = QUuid::createUuid();
  VideoClip v1 = video(0, 2), v2 = video(2, 2), v3 = video(4, 2), v4 = video(6, 2),
            v5 = video(8, 2);
  v1.linkID = onlyVideo;
  v2.linkID = onlyVideo;
  AudioClip a = sound(4, 2), orphan = sound(0, 2), twinA = sound(10, 1), twinB = sound(11, 1),
            shared = sound(6, 4);
  linkPair(v3, a);
  orphan.linkID = QUuid::createUuid();
  twinA.linkID = onlySound;  // two sounds, no picture
  twinB.linkID = onlySound;
  linkPair(v4, shared);  // two pictures, one sound
  v5.linkID = v4.linkID;
  s.clips = {v1, v2, v3, v4, v5};
  s.audio = {a, orphan, twinA, shared, twinB};
  checkedStep(s, [&] { return EditorOps::dropDanglingLinks(s); });
  EXPECT_FALSE(s.clips[0].linkID || s.clips[1].linkID || s.audio[1].linkID);
  EXPECT_FALSE(s.audio[2].linkID || s.audio[4].linkID);
  EXPECT_TRUE(s.clips[2].linkID && s.clips[2].linkID == s.audio[0].linkID);
  EXPECT_TRUE(s.clips[3].linkID && s.clips[3].linkID == s.audio[3].linkID);
  EXPECT_EQ(s.clips[4].linkID, s.audio[3].linkID);
}

TEST(EditorOpsLinks, LegalStartAvoidsSpansInOrder) {
  const QList<Span> one{{2, 5}};
  struct Case {
    const char* name;
    double proposed;
    double duration;
    QList<Span> spans;
    double want;
  };
  const Case cases[] = {
      {"no spans", 3, 1, {}, 3},
      {"negative proposal", -3, 1, {}, 0},
      {"nearer after", 4, 2, one, 5},
      {"tie goes before", 2.5, 2, one, 0},
      {"nearer before", 1, 2, one, 0},
      {"touching end does not overlap", 5, 2, one, 5},
      {"before would be negative", 1, 3, one, 5},
      {"later push is not re-tested", 2.5, 2, {{3, 5}, {0, 2}}, 2},
      {"nan proposal", std::nan(""), 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(EditorOps::legalStart(c.proposed, c.duration, c.spans), c.want);
  }
}

TEST(EditorOpsLinks, MergedSpansSortAndJoinWithinAMicrosecond) {
  const QList<Span> merged = EditorOps::mergedSpans({{3, 4}, {0, 1}, {1.0000005, 2}});
  ASSERT_EQ(merged.size(), 2);
  EXPECT_EQ(merged[0], (Span{0, 2}));
  EXPECT_EQ(merged[1], (Span{3, 4}));
  EXPECT_EQ(EditorOps::mergedSpans({{0, 1}, {1.00001, 2}}).size(), 2);
}

TEST(EditorOpsLinks, FreeAudioTrackSkipsBusyAndLockedTracks) {
  ProjectState s;
  s.audio = {sound(0, 5, 0), sound(1, 5, 1), sound(0, 1.0000005, 4)};
  s.lockedAudioTracks = {2};
  EXPECT_EQ(EditorOps::freeAudioTrack(1, 2, 0, s), 3);
  EXPECT_EQ(EditorOps::freeAudioTrack(1, 2, 8, s), 7);
  // A clip ending 0.0000005 s after the requested start leaves its track free.
  EXPECT_EQ(EditorOps::freeAudioTrack(1, 2, 4, s), 4);
  ProjectState full;
  for (int t = 0; t < 8; ++t) full.audio.append(sound(0, 10, t));
  EXPECT_EQ(EditorOps::freeAudioTrack(1, 2, 0, full), 7);
}

TEST(EditorOpsLinks, ClampGroupDeltaKeepsTheGroupInRange) {
  ProjectState s;
  const VideoClip v = video(2, 1, 6);
  const AudioClip a = sound(3, 1, 1);
  const MotionClip locked = motion(0, 1, 3);
  s.clips = {v};
  s.audio = {a};
  s.motions = {locked};
  s.audioTrackCount = 2;
  s.lockedVideoTracks = {3};

  auto clamp = EditorOps::clampGroupDelta({v.id, a.id, locked.id}, -5, 3, 4, s);
  ASSERT_TRUE(clamp.has_value());
  EXPECT_EQ(clamp->movable, (QSet<QUuid>{v.id, a.id}));
  EXPECT_EQ(clamp->vDelta, 1);
  EXPECT_EQ(clamp->aDelta, 1);  // one lane above the last audio lane
  EXPECT_DOUBLE_EQ(clamp->delta, -2);
  EXPECT_EQ(clamp->vTracks.min, 6);
  EXPECT_EQ(clamp->aTracks.max, 1);

  clamp = EditorOps::clampGroupDelta({a.id}, 1, -9, -9, s);
  ASSERT_TRUE(clamp.has_value());
  EXPECT_EQ(clamp->vDelta, -9);  // no video member: unchanged
  EXPECT_EQ(clamp->aDelta, -1);
  EXPECT_TRUE(clamp->vTracks.isEmpty());

  EXPECT_FALSE(EditorOps::clampGroupDelta({locked.id}, 1, 0, 0, s).has_value());
  EXPECT_FALSE(EditorOps::clampGroupDelta({}, 1, 0, 0, s).has_value());
}
