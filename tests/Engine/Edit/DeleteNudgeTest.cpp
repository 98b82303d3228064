// Delete, ripple delete, closing gaps, nudging and the extend edit.

#include "EditFixtures.h"

#include "Engine/Edit/EditorOpsMore.h"

#include <cmath>

using namespace EditFixtures;

namespace {

ProjectStore& loaded(ProjectStore& store, const ProjectState& s) {
  store.load(s);
  return store;
}

}  // namespace

TEST(EditDelete, RemovesTheWorkingSetOrRefusesWithoutAStep) {
  ProjectState s;
  VideoClip picture = video(0, 2, 0);
  AudioClip voice = sound(0, 2, 0);
  linkPair(picture, voice);
  const VideoClip later = video(5, 2, 0);
  const VideoClip locked = video(0, 3, 1);
  s.clips = {picture, later, locked};
  s.audio = {voice};
  s.lockedVideoTracks = {1};

  struct Case {
    const char* name;
    QSet<QUuid> ids;
    bool accepted;
    int clipsLeft;
    int soundsLeft;
  };
  const Case cases[] = {
      {"picture takes its linked sound", {picture.id}, true, 2, 0},
      {"item on a locked track only", {locked.id}, false, 3, 1},
      {"ids naming no item", {QUuid::createUuid(), QUuid::createUuid()}, false, 3, 1},
      {"locked item left out of a mixed set", {locked.id, later.id}, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectStore store;
    loaded(store, s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::deleteItems(c.ids, store), c.accepted);
    if (c.accepted) {
      expectSteps(store, before);
    } else {
      expectUntouched(store, before);
    }
    EXPECT_EQ(store.state().clips.size(), c.clipsLeft);
    EXPECT_EQ(store.state().audio.size(), c.soundsLeft);
  }

  ProjectStore store;
  loaded(store, s);
  const CheckEveryStep checked(store);
  ASSERT_TRUE(EditorOps::deleteItems({picture.id}, store));
  EXPECT_DOUBLE_EQ(findClip(store.state(), later.id)->timelineStart, 5);  // the gap stays open
}

TEST(EditDelete, RippleDeleteReportsMergedSpansAndTheDistanceMoved) {
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    QList<int> deleted;  // indices into clips
    QList<QPair<double, double>> spans;
    double removed;
    double moved;
    QList<double> startsAfter;  // every clip's start afterwards, survivors in order
  };
  const Case cases[] = {
      {"overlapping clips on two tracks merge",
       {video(2, 3, 0), video(4, 3, 1), video(8, 1, 0), video(9, 1, 1)},
       {0, 1},
       {{2, 7}},
       5,
       5,
       {3, 4}},
      {"two apart on one track, closed from the last",
       {video(1, 1, 0), video(4, 1, 0), video(6, 2, 0)},
       {0, 1},
       {{1, 2}, {4, 5}},
       2,
       2,
       {4}},
      {"another track holds the ripple back",
       {video(2, 3, 0), video(6, 1, 0), video(0, 4, 1), video(5, 1, 1)},
       {0},
       {{2, 5}},
       3,
       1,
       {5, 0, 4}},
      {"nothing after the span: the time after it still closes",
       {video(0, 2, 0), video(2, 3, 0)},
       {1},
       {{2, 5}},
       3,
       3,
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = c.clips;
    QSet<QUuid> ids;
    for (int i : c.deleted) ids.insert(c.clips[i].id);
    ProjectStore store;
    loaded(store, s);
    const CheckEveryStep checked(store);
    const History before(store);
    const auto report = EditorOps::rippleDeleteMeasured(ids, store);
    ASSERT_TRUE(report);
    expectSteps(store, before);
    EXPECT_EQ(report->removedSpans, c.spans);
    EXPECT_NEAR(report->removedSeconds, c.removed, 1e-9);
    EXPECT_NEAR(report->movedLeftSeconds, c.moved, 1e-9);
    QList<double> starts;
    for (const VideoClip& v : store.state().clips) starts.append(v.timelineStart);
    ASSERT_EQ(starts.size(), c.startsAfter.size());
    for (int i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.startsAfter[i], 1e-9);
  }

  ProjectState s;
  s.clips = {video(0, 2, 0)};
  ProjectStore store;
  loaded(store, s);
  const CheckEveryStep checked(store);
  const History before(store);
  EXPECT_FALSE(EditorOps::rippleDeleteMeasured({QUuid::createUuid()}, store));
  expectUntouched(store, before);
}

TEST(EditDelete, CloseGapPullsLaterItemsOrRecordsNothing) {
  struct Case {
    const char* name;
    QList<VideoClip> clips;  // clips[1] is the item after the gap on track 0
    double at;
    bool closed;
    double secondStart;
  };
  const Case cases[] = {
      {"whole 3 s gap on every track",
       {video(0, 2, 0), video(5, 2, 0), video(6, 1, 1)},
       3,
       true,
       2},
      {"held back by another track",
       {video(0, 2, 0), video(5, 2, 0), video(0, 4, 1), video(5, 1, 1)},
       3,
       true,
       4},
      {"nothing can move",
       {video(0, 2, 0), video(5, 2, 0), video(3, 2, 1), video(5, 1, 1)},
       3,
       false,
       5},
      {"inside a clip, no gap", {video(0, 2, 0), video(2, 2, 0)}, 1, false, 2},
      {"nothing after the time", {video(0, 2, 0), video(3, 1, 0)}, 5, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = c.clips;
    ProjectStore store;
    loaded(store, s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::closeGap(c.at, 0, store), c.closed);
    if (c.closed) {
      expectSteps(store, before);
    } else {
      expectUntouched(store, before);
    }
    EXPECT_NEAR(store.state().clips[1].timelineStart, c.secondStart, 1e-9);
  }
}

TEST(EditNudge, MovesByTheRoomEveryItemHas) {
  const double step = 1.0 / 30;
  struct Case {
    const char* name;
    double step;
    double nextStart;    // start of the clip after the nudged one (track 0)
    double soundRoom;    // room after the linked sound, or -1 for no sound
    double nudgedStart;  // starts at 1
    bool moved;
  };
  const Case cases[] = {
      {"0.0003 s of room is too little", step, 2.0003, -1, 1, false},
      {"0.02 s of room cuts a step back", step, 2.02, -1, 1.02, true},
      {"full step with room to spare", step, 5, -1, 1 + step, true},
      {"linked sound limits both", step, 5, 0.01, 1.01, true},
      {"back by a step", -step, 5, -1, 1 - step, true},
      {"zero step", 0, 5, -1, 1, false},
      {"step that is not a number", std::nan(""), 5, -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip nudged = video(1, 1, 0);
    const VideoClip next = video(c.nextStart, 1, 0);
    s.clips = {nudged, next};
    if (c.soundRoom >= 0) {
      AudioClip voice = sound(1, 1, 0);
      linkPair(nudged, voice);
      s.clips[0] = nudged;
      s.audio = {voice, sound(2 + c.soundRoom, 1, 0)};
    }
    ProjectStore store;
    loaded(store, s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::nudge({nudged.id}, c.step, store), c.moved);
    if (c.moved) {
      expectSteps(store, before);
    } else {
      expectUntouched(store, before);
    }
    EXPECT_NEAR(findClip(store.state(), nudged.id)->timelineStart, c.nudgedStart, 1e-9);
    if (c.soundRoom >= 0) {
      EXPECT_NEAR(store.state().audio[0].timelineStart, c.nudgedStart, 1e-9);
    }
  }
}

TEST(EditNudge, TimeZeroBoundsAMoveBackAndUnknownIdsMoveNothing) {
  ProjectState s;
  s.clips = {video(0.01, 1, 0)};
  ProjectStore store;
  loaded(store, s);
  const CheckEveryStep checked(store);
  ASSERT_TRUE(EditorOps::nudge({s.clips[0].id}, -5.0 / 30, store));
  EXPECT_NEAR(store.state().clips[0].timelineStart, 0, 1e-9);

  const History before(store);
  EXPECT_FALSE(EditorOps::nudge({QUuid::createUuid()}, 1.0 / 30, store));
  expectUntouched(store, before);
}

TEST(EditExtend, TrimsALoneEdgeOrRollsASharedCut) {
  struct Case {
    const char* name;
    double playhead;
    bool moved;
    double aDuration;  // clip A's source duration afterwards (0-4 at start, source 10-14)
    double bStart;     // clip B's timeline start afterwards
  };
  // A 0-4 on track 0, B butting at 4 and lasting 0.5 s; extend acts on A.
  const Case cases[] = {
      {"playhead 0.0005 s from the edge", 4.0005, false, 4, 4},
      {"roll of the shared cut", 4.2, true, 4.2, 4.2},
      {"roll held to 0.1 s of the incoming source", 4.6, true, 4.4, 4.4},
      {"playhead that is not a number", std::nan(""), false, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 4, 0), video(4, 0.5, 0)};
    ProjectStore store;
    loaded(store, s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::extendEdit(s.clips[0].id, c.playhead, std::nullopt, store), c.moved);
    if (c.moved) {
      expectSteps(store, before);
    } else {
      expectUntouched(store, before);
    }
    const VideoClip& a = store.state().clips[0];
    const VideoClip& b = store.state().clips[1];
    EXPECT_NEAR(a.sourceDuration, c.aDuration, 1e-9);
    EXPECT_NEAR(b.timelineStart, c.bStart, 1e-9);
    EXPECT_NEAR(b.sourceStart + b.sourceDuration, 10.5, 1e-9);  // B's out point stays
  }

  // With no neighbour the edge is trimmed to the playhead within the media.
  ProjectState s;
  s.clips = {video(0, 4, 0)};
  ProjectStore store;
  loaded(store, s);
  const CheckEveryStep checked(store);
  ASSERT_TRUE(EditorOps::extendEdit(s.clips[0].id, 5, 14.5, store));
  EXPECT_NEAR(store.state().clips[0].sourceDuration, 4.5, 1e-9);
}

TEST(EditExtend, AnEditPointThatCannotMoveRecordsNothing) {
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    double playhead;
  };
  const Case cases[] = {
      {"trim before the media's start", {video(2, 4, 0, 1, 0)}, 1.5},
      {"roll before the incoming media's start", {video(0, 4, 0), video(4, 2, 0, 1, 0)}, 3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = c.clips;
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_FALSE(EditorOps::extendEdit(c.clips[0].id, c.playhead, std::nullopt, store));
    expectUntouched(store, before);
  }
}
