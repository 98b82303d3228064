// Ripples and ripple trims.

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsInternal.h"

using namespace EditFixtures;
using EditorOps::TrimEdge;

namespace {

// Track 0: a clip at 10–12. Track 1: one ending at 8, the next at 10–11.
ProjectState heldBackByTrackOne() {
  ProjectState s;
  s.clips = {video(0, 4), video(10, 2), video(4, 4, 1), video(10, 1, 1)};
  return s;
}

}  // namespace

TEST(EditorOpsRipple, LeftwardRippleIsHeldBackByTheTightestUnlockedTrack) {
  struct Case {
    const char* name;
    double by;
    bool lockTrack1;
    double want;
  };
  const Case cases[] = {
      {"held back to -2", -5, false, -2},
      {"within room", -1, false, -1},
      {"locked track neither moves nor limits", -5, true, -5},
      {"rightward is never limited", 7, false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = heldBackByTrackOne();
    if (c.lockTrack1) s.lockedVideoTracks = {1};
    EXPECT_DOUBLE_EQ(checkedStep(s, [&] { return EditorOps::ripple(10, c.by, {}, s); }), c.want);
    EXPECT_DOUBLE_EQ(s.clips[1].timelineStart, 10 + c.want);
    EXPECT_DOUBLE_EQ(s.clips[3].timelineStart, c.lockTrack1 ? 10 : 10 + c.want);
    EXPECT_DOUBLE_EQ(s.clips[0].timelineStart, 0);
  }
}

TEST(EditorOpsRipple, AHugeTrackCountIsHeldBackTheSameWithoutStalling) {
  ProjectState s = heldBackByTrackOne();
  s.videoTrackCount = qint64(1) << 62;
  s.audioTrackCount = qint64(1) << 40;
  EXPECT_DOUBLE_EQ(checkedStep(s, [&] { return EditorOps::ripple(10, -5, {}, s); }), -2);
  EXPECT_DOUBLE_EQ(s.clips[3].timelineStart, 8);
}

TEST(EditorOpsRipple, CompletelyHeldBackChangesNothing) {
  ProjectState s;
  s.clips = {video(0, 4), video(4, 2)};
  const ProjectState before = s;
  EXPECT_DOUBLE_EQ(checkedStep(s, [&] { return EditorOps::ripple(4, -1, {}, s); }), 0);
  EXPECT_TRUE(sameDocument(s, before));
  EXPECT_DOUBLE_EQ(checkedStep(s, [&] { return EditorOps::ripple(4, 0, {}, s); }), 0);
}

TEST(EditorOpsRipple, AnnotationsMoveRegardlessOfLocksButNeverBelowZero) {
  ProjectState s;
  s.clips = {video(1, 2, 1), video(3, 1, 1)};
  Marker early, late;
  early.time = 0.5;
  late.time = 2;
  Transition onLocked;
  onLocked.track = 1;
  onLocked.time = 3;
  TextOverlay overlay;
  overlay.start = 1.5;
  s.markers = {early, late};
  s.transitions = {onLocked};
  s.texts = {overlay};
  s.inPoint = 1.2;
  s.outPoint = 0.2;
  s.lockedVideoTracks = {1};
  const MotionClip excluded = motion(2, 1, 2);
  s.motions = {excluded};
  // The excluded title at 2 s does not move but still limits the distance.
  EXPECT_DOUBLE_EQ(checkedStep(s, [&] { return EditorOps::ripple(1, -5, {excluded.id}, s); }), -2);
  EXPECT_DOUBLE_EQ(s.markers[0].time, 0.5);
  EXPECT_DOUBLE_EQ(s.markers[1].time, 0);
  EXPECT_DOUBLE_EQ(s.texts[0].start, 0);
  EXPECT_DOUBLE_EQ(*s.inPoint, 0);
  EXPECT_DOUBLE_EQ(*s.outPoint, 0.2);
  EXPECT_DOUBLE_EQ(s.transitions[0].time, 3);       // on a locked track
  EXPECT_DOUBLE_EQ(s.clips[1].timelineStart, 3);    // locked
  EXPECT_DOUBLE_EQ(s.motions[0].timelineStart, 2);  // excluded
}

TEST(EditorOpsRipple, ClampRippleMeasuresRoomFromTheLastItemBeforeTheFirstMover) {
  struct Case {
    const char* name;
    double distance;
    QList<Span> spans;
    double want;
  };
  const Case cases[] = {
      {"no movers", -3, {{0, 2}}, -3},
      {"room to the previous end", -5, {{0, 2}, {5, 6}}, -3},
      {"no item before: down to 0", -9, {{5, 6}}, -5},
      {"an item reaching past the first mover does not count", -9, {{0, 2}, {3, 8}, {5, 6}}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(EditorOps::clampRipple(c.distance, 5, c.spans), c.want);
  }
}

TEST(EditorOpsRipple, RippleTrimClosesTheTimeItCuts) {
  struct Case {
    const char* name;
    TrimEdge edge;
    double delta;
    double wantResult;
    double wantNext;
    double wantLength;
  };
  // Clip 0–4 on track 0, next clip at 4–6; nothing else holds a ripple back.
  const Case cases[] = {
      {"tail cut", TrimEdge::trailing, -1, -1, 3, 3},
      {"tail extended", TrimEdge::trailing, 1, 0, 4, 4},  // the next clip butts
      {"head cut", TrimEdge::leading, 1, 1, 3, 3},
      {"head extended", TrimEdge::leading, -1, -1, 5, 5},
      {"head cut leaves 0.1 s", TrimEdge::leading, 9, 3.9, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 4), video(4, 2)};
    EXPECT_NEAR(
        checkedStep(
            s, [&] { return EditorOps::applyRippleTrim(s.clips[0].id, c.edge, c.delta, {}, s); }),
        c.wantResult, 1e-9);
    EXPECT_NEAR(s.clips[0].timelineStart, 0, 1e-9);
    EXPECT_NEAR(s.clips[0].effectiveDuration(), c.wantLength, 1e-9);
    EXPECT_NEAR(s.clips[1].timelineStart, c.wantNext, 1e-9);
  }
  ProjectState s;
  EXPECT_DOUBLE_EQ(checkedStep(s,
                               [&] {
                                 return EditorOps::applyRippleTrim(QUuid::createUuid(),
                                                                   TrimEdge::leading, 1, {}, s);
                               }),
                   0);
}

// The ripple leaves a locked track's later clips in place, so a ripple trim
// of a clip there is refused rather than lengthening the head over them.
TEST(EditorOpsRipple, RippleTrimLeavesALockedTrackAlone) {
  for (const TrimEdge edge : {TrimEdge::leading, TrimEdge::trailing}) {
    SCOPED_TRACE(edge == TrimEdge::leading ? "leading" : "trailing");
    ProjectState s;
    s.clips = {video(0, 4, 0, 1, 5), video(4, 2)};
    s.lockedVideoTracks = {0};
    const ProjectState before = s;
    EXPECT_EQ(
        checkedStep(s, [&] { return EditorOps::applyRippleTrim(s.clips[0].id, edge, -2, {}, s); }),
        0);
    EXPECT_TRUE(s == before);
  }
}

// When another track holds the ripple back, the trim shrinks to match and
// the result is what actually moved.
TEST(EditorOpsRipple, HeldBackRippleTrimReportsWhatItApplied) {
  struct Case {
    const char* name;
    TrimEdge edge;
    double delta;
    double want;
  };
  const Case cases[] = {
      {"head cut of 5 held to 2", TrimEdge::leading, 5, 2},
      {"tail cut of 5 held to 2", TrimEdge::trailing, -5, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    // Track 0: clip 0–10, next 10–12. Track 1: 0–8, then 10–11.
    s.clips = {video(0, 10), video(10, 2), video(0, 8, 1), video(10, 1, 1)};
    EXPECT_NEAR(
        checkedStep(
            s, [&] { return EditorOps::applyRippleTrim(s.clips[0].id, c.edge, c.delta, {}, s); }),
        c.want, 1e-9);
    EXPECT_NEAR(s.clips[0].timelineEnd(), 8, 1e-9);
    EXPECT_NEAR(s.clips[1].timelineStart, 8, 1e-9);
    EXPECT_NEAR(s.clips[3].timelineStart, 8, 1e-9);
  }
  ProjectState blocked;
  blocked.clips = {video(0, 10), video(10, 2), video(0, 10, 1), video(10, 1, 1)};
  const ProjectState before = blocked;
  EXPECT_DOUBLE_EQ(checkedStep(blocked,
                               [&] {
                                 return EditorOps::applyRippleTrim(
                                     blocked.clips[0].id, TrimEdge::leading, 3, {}, blocked);
                               }),
                   0);
  EXPECT_TRUE(sameDocument(blocked, before));
}

// A ripple writes the records that follow while the undo snapshot still
// shares them. Compared with value copies taken apart from the store (two
// lists sharing a wrongly written record would still compare equal to each
// other): the snapshot never sees the ripple, undo brings back exactly the
// document from before and redo exactly the rippled one.
TEST(EditorOpsRipple, ARippleOfSharedRecordsUndoesAndRedoesToTheExactDocuments) {
  ProjectState s;
  s.clips = {video(0, 4), video(4, 3), video(7, 2), video(0, 5, 1), video(5, 5, 1)};
  s.audio = {sound(0, 4), sound(4, 3), sound(6, 2, 1)};
  s.motions = {motion(1, 2), motion(6, 1)};
  s.markers = {Marker{QUuid::createUuid(), 2, QStringLiteral("a")},
               Marker{QUuid::createUuid(), 8, QStringLiteral("b")}};
  s.transitions = {Transition{QUuid::createUuid(), 0, 4, 0.5},
                   Transition{QUuid::createUuid(), 0, 7, 0.5}};
  s.lockedAudioTracks = {1};
  ProjectStore store;
  store.load(s);
  const QList<VideoClip> clips = store.state().clips;
  const QList<AudioClip> audio = store.state().audio;
  const QList<MotionClip> motions = store.state().motions;
  const QList<Marker> markers = store.state().markers;

  store.mutate([](ProjectState& d) { EditorOps::ripple(4, 1.5, {}, d); });

  const ProjectState& snapshot = store.undoStack().last();
  EXPECT_TRUE(snapshot.clips == clips);
  EXPECT_TRUE(snapshot.audio == audio);
  EXPECT_TRUE(snapshot.motions == motions);
  EXPECT_TRUE(snapshot.markers == markers);
  const ProjectState& now = store.state();
  for (qsizetype i = 0; i < clips.size(); ++i) {
    const bool follows = clips.at(i).timelineStart >= 4;
    EXPECT_EQ(now.clips.at(i).timelineStart, clips.at(i).timelineStart + (follows ? 1.5 : 0));
    EXPECT_EQ(now.clips.sharesRecord(i, snapshot.clips, i), !follows) << i;
  }
  EXPECT_EQ(now.audio.at(1).timelineStart, 5.5);
  EXPECT_EQ(now.audio.at(2).timelineStart, 6);  // a locked track stays
  EXPECT_EQ(now.motions.at(1).timelineStart, 7.5);
  EXPECT_EQ(now.markers.at(1).time, 9.5);
  // The cut at 4 is gone (its left clip stayed); the one at 7 moved whole.
  ASSERT_EQ(now.transitions.size(), 1);
  EXPECT_EQ(now.transitions.at(0).time, 8.5);
  const QList<VideoClip> rippledClips = now.clips;
  const QList<AudioClip> rippledAudio = now.audio;
  const QList<MotionClip> rippledMotions = now.motions;

  store.undo();
  EXPECT_TRUE(store.state().clips == clips);
  EXPECT_TRUE(store.state().audio == audio);
  EXPECT_TRUE(store.state().motions == motions);
  EXPECT_TRUE(store.state().markers == markers);
  EXPECT_EQ(store.state().transitions, s.transitions);
  EXPECT_TRUE(store.state() == s);

  store.redo();
  EXPECT_TRUE(store.state().clips == rippledClips);
  EXPECT_TRUE(store.state().audio == rippledAudio);
  EXPECT_TRUE(store.state().motions == rippledMotions);

  // A second ripple over the rippled document, then both undone.
  store.mutate([](ProjectState& d) { EditorOps::ripple(0, 1, {}, d); });
  EXPECT_TRUE(store.undoStack().last().clips == rippledClips);
  store.undo();
  store.undo();
  EXPECT_TRUE(store.state().clips == clips);
  EXPECT_TRUE(store.state().audio == audio);
  EXPECT_TRUE(store.state().motions == motions);
}
