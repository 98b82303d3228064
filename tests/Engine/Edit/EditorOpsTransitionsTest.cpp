// Transitions at cuts and the marker toggle.

#include "EditFixtures.h"

#include <cmath>

using namespace EditFixtures;

TEST(EditorOpsTransitions, PlacedOnlyWhereAClipStartsWithinTheCutTolerance) {
  struct Case {
    const char* name;
    double gap;
    bool placed;
  };
  const Case cases[] = {
      {"butted", 0, true},
      {"gap of 0.015 s", 0.015, true},
      {"gap of 0.02 s", 0.02, false},
      {"overlap of 0.015 s", -0.015, true},
      {"gap of 1 s", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 3, 1), video(3 + c.gap, 2, 1)};
    s.lockedVideoTracks = {1};  // locks are not consulted
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::addTransition(s.clips[0].id, 0.5, store), c.placed);
    if (!c.placed) {
      expectUntouched(store, before);
      continue;
    }
    expectSteps(store, before);
    ASSERT_EQ(store.state().transitions.size(), 1);
    const Transition& t = store.state().transitions[0];
    EXPECT_EQ(t.track, 1);
    EXPECT_DOUBLE_EQ(t.time, 3);  // the outgoing clip's end
    EXPECT_DOUBLE_EQ(t.duration, 0.5);
  }
}

TEST(EditorOpsTransitions, RefusalsAndRetimingAndRemoval) {
  ProjectState s;
  s.clips = {video(0, 3), video(3, 2)};
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  const History fresh(store);
  EXPECT_FALSE(EditorOps::addTransition(s.clips[1].id, 0.5, store));  // last clip
  EXPECT_FALSE(EditorOps::addTransition(QUuid::createUuid(), 0.5, store));
  EXPECT_FALSE(EditorOps::removeTransition(QUuid::createUuid(), store));
  expectUntouched(store, fresh);

  ASSERT_TRUE(EditorOps::addTransition(s.clips[0].id, 0.5, store));
  const QUuid id = store.state().transitions[0].id;
  // Again on the same cut: the one transition takes the new duration, stored
  // without bounds.
  ASSERT_TRUE(EditorOps::addTransition(s.clips[0].id, -2, store));
  ASSERT_EQ(store.state().transitions.size(), 1);
  EXPECT_EQ(store.state().transitions[0].id, id);
  EXPECT_DOUBLE_EQ(store.state().transitions[0].duration, -2);

  const History placed(store);
  EXPECT_TRUE(EditorOps::removeTransition(id, store));
  expectSteps(store, placed);
  EXPECT_TRUE(store.state().transitions.isEmpty());
}

TEST(EditorOpsTransitions, OrphansArePrunedByTheCutRule) {
  ProjectState s;
  s.clips = {video(0, 4.99, 1), video(5.01, 2, 1), video(0, 3, 0), video(3.02, 1, 0)};
  Transition kept, gapped, wrongTrack, motionOnly;
  kept.track = 1;
  kept.time = 5;
  gapped.track = 0;
  gapped.time = 3;  // the incoming clip is 0.02 s away
  wrongTrack.track = 2;
  wrongTrack.time = 5;
  s.motions = {motion(0, 8, 3), motion(8, 2, 3)};
  motionOnly.track = 3;
  motionOnly.time = 8;
  s.transitions = {kept, gapped, wrongTrack, motionOnly};
  checkedStep(s, [&] { return EditorOps::pruneOrphanTransitions(s); });
  ASSERT_EQ(s.transitions.size(), 1);
  EXPECT_EQ(s.transitions[0].id, kept.id);
}

TEST(EditorOpsMarkers, AddingNearAnExistingMarkerRemovesIt) {
  ProjectStore store;
  const History fresh(store);
  const QUuid first = EditorOps::addMarker(10.00, QStringLiteral("beat"), store);
  expectSteps(store, fresh);
  ASSERT_EQ(store.state().markers.size(), 1);
  EXPECT_EQ(store.state().markers[0].name, QStringLiteral("beat"));

  EXPECT_EQ(EditorOps::addMarker(10.04, QString(), store), first);  // within 0.05 s
  EXPECT_TRUE(store.state().markers.isEmpty());
  expectSteps(store, fresh, 2);

  const QUuid atZero = EditorOps::addMarker(-3, QString(), store);
  EXPECT_DOUBLE_EQ(store.state().markers[0].time, 0);
  EXPECT_NE(EditorOps::addMarker(0.05, QString(), store),
            atZero);  // exactly 0.05 s: a second marker
  EXPECT_EQ(store.state().markers.size(), 2);
}

TEST(EditorOpsMarkers, TheFirstMarkerInListOrderWithinToleranceGoes) {
  ProjectState s;
  Marker late, early;
  late.time = 9.97;
  early.time = 10.03;
  s.markers = {late, early};
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  EXPECT_EQ(EditorOps::addMarker(10, QString(), store), late.id);
  ASSERT_EQ(store.state().markers.size(), 1);
  EXPECT_EQ(store.state().markers[0].id, early.id);
}

TEST(EditorOpsTransitions, MovingTheIncomingClipOffTheCutDropsTheTransition) {
  struct Case {
    const char* name;
    double incomingTo;
    bool kept;
  };
  const Case cases[] = {{"0.015 s away", 3.015, true}, {"0.02 s away", 3.02, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 3), video(3, 2)};
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    ASSERT_TRUE(EditorOps::addTransition(s.clips[0].id, 0.5, store));
    ASSERT_TRUE(EditorOps::moveClip(s.clips[1].id, c.incomingTo, std::nullopt, store));
    EXPECT_EQ(store.state().transitions.size(), c.kept ? 1 : 0);
  }
}

TEST(EditorOpsMarkers, TimeThatIsNotANumberLandsAtZero) {
  ProjectStore store;
  EditorOps::addMarker(std::nan(""), QStringLiteral("x"), store);
  ASSERT_EQ(store.state().markers.size(), 1);
  EXPECT_DOUBLE_EQ(store.state().markers[0].time, 0);
}
