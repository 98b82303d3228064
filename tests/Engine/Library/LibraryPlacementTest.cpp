// The placement rule: source range, playhead and spot targets, locks, the
// move out of occupied time, companion sound and the one undo step, with
// the timeline checker after every step.

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Library/LibraryPlacement.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>

namespace {

using namespace EditFixtures;
using LibraryPlacement::Where;

MediaAsset movie(double duration = 10, bool audio = true) {
  return RecordBuilders::mediaAsset(RecordBuilders::mediaUrl("shot.mov"), duration, true, audio,
                                    QStringLiteral("shot"));
}

struct Placed {
  std::optional<LibraryPlacement::Outcome> outcome;
  const VideoClip* clip = nullptr;
};

class PlacementTest : public ::testing::Test {
 protected:
  void load(ProjectState s) {
    store.load(s);
    checker.emplace(store);
  }
  Placed place(const MediaAsset& asset, std::optional<LibraryHit::Span> span, Where where) {
    Placed p;
    p.outcome = LibraryPlacement::place(asset, span, where, store);
    if (p.outcome) p.clip = findClip(store.state(), p.outcome->clipID);
    return p;
  }
  ProjectStore store;
  std::optional<CheckEveryStep> checker;
};

TEST_F(PlacementTest, SourceRangeFromTheSpan) {
  struct Case {
    const char* name;
    std::optional<LibraryHit::Span> span;
    double sourceStart, length;
  } cases[] = {
      {"short span raised to half a second", LibraryHit::Span{2.0, 2.2}, 2.0, 0.5},
      {"span past the end cut at the end", LibraryHit::Span{8, 15}, 8, 2},
      {"no span: the whole file", std::nullopt, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(ProjectState{});
    const Placed p = place(movie(), c.span, Where::spot(0, 0));
    ASSERT_TRUE(p.clip);
    EXPECT_DOUBLE_EQ(p.clip->sourceStart, c.sourceStart);
    EXPECT_DOUBLE_EQ(p.clip->sourceDuration, c.length);
  }
}

TEST_F(PlacementTest, StillsAndSoundsAreNotPlaced) {
  load(ProjectState{});
  const History before(store);
  MediaAsset still = movie();
  still.isImage = true;
  MediaAsset sound = movie();
  sound.hasVideo = false;
  EXPECT_FALSE(LibraryPlacement::place(still, {}, Where::playhead(0), store));
  EXPECT_FALSE(LibraryPlacement::place(sound, {}, Where::spot(0, 1), store));
  expectUntouched(store, before);
}

TEST_F(PlacementTest, PlayheadOnAnEmptyTimelineWithLinkedSound) {
  load(ProjectState{});
  const History before(store);
  const Placed p = place(movie(), {}, Where::playhead(4));
  ASSERT_TRUE(p.clip);
  EXPECT_FALSE(p.outcome->notice);
  EXPECT_EQ(p.clip->track, 0);
  EXPECT_DOUBLE_EQ(p.clip->timelineStart, 4);
  EXPECT_TRUE(p.clip->isMuted);
  ASSERT_EQ(store.state().audio.size(), 1);
  const AudioClip& a = store.state().audio.at(0);
  EXPECT_EQ(a.linkID, p.clip->linkID);
  EXPECT_TRUE(p.clip->linkID);
  EXPECT_DOUBLE_EQ(a.timelineStart, 4);
  EXPECT_FALSE(a.isMuted);
  expectSteps(store, before);
  store.undo();
  EXPECT_TRUE(store.state().clips.isEmpty());
  EXPECT_TRUE(store.state().audio.isEmpty());
  store.redo();
  EXPECT_EQ(store.state().clips.size(), 1);
}

TEST_F(PlacementTest, PlayheadSpotTakenGoesToTheEnd) {
  ProjectState s;
  s.clips.append(video(0, 20));
  load(s);
  const Placed p = place(movie(), {}, Where::playhead(5));
  ASSERT_TRUE(p.clip);
  EXPECT_DOUBLE_EQ(p.clip->timelineStart, 20);
  EXPECT_EQ(p.outcome->notice,
            QStringLiteral("Playhead spot is taken; added at the end (0:20:00)"));
}

TEST_F(PlacementTest, PlayheadSpotFreeWhenAClipEndsThere) {
  ProjectState s;
  s.clips.append(video(0, 5.0005));
  s.motions.append(motion(30, 0.1, 0));  // blocks 30 to 30.2
  load(s);
  Placed p = place(movie(), {}, Where::playhead(5));
  ASSERT_TRUE(p.clip);
  EXPECT_DOUBLE_EQ(p.clip->timelineStart, 5);
  EXPECT_FALSE(p.outcome->notice);
  EXPECT_FALSE(LibraryPlacement::isFree(0, 29.8, 0.3, store.state()));
  EXPECT_TRUE(LibraryPlacement::isFree(0, 30.2, 1, store.state()));
}

TEST_F(PlacementTest, LockedTracksRefuseAndWriteNothing) {
  struct Case {
    const char* name;
    Where where;
    qint64 locked;
    const char* notice;
  } cases[] = {
      {"click with V1 locked", Where::playhead(0), 0, "V1 is locked"},
      {"spot on a locked V2", Where::spot(3, 1), 1, "V2 is locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips.append(video(0, 4));
    s.lockedVideoTracks = {c.locked};
    load(s);
    const History before(store);
    const Placed p = place(movie(), {}, c.where);
    ASSERT_TRUE(p.outcome);
    EXPECT_TRUE(p.outcome->refused);
    EXPECT_EQ(p.outcome->notice, QString::fromUtf8(c.notice));
    EXPECT_FALSE(p.clip);
    expectUntouched(store, before);
  }
}

TEST_F(PlacementTest, SpotTrackIsClampedAndRaisesTheCount) {
  struct Case {
    const char* name;
    int asked, track;
    qint64 count;
  } cases[] = {{"track 9 is V8", 9, 7, 8}, {"track -1 is V1", -1, 0, 2}, {"V3 of two", 2, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(ProjectState{});
    const Placed p = place(movie(), {}, Where::spot(1, c.asked));
    ASSERT_TRUE(p.clip);
    EXPECT_EQ(p.clip->track, c.track);
    EXPECT_EQ(store.state().videoTrackCount, c.count);
    // Sound comes along on V1 only.
    EXPECT_EQ(store.state().audio.size(), c.track == 0 ? 1 : 0);
  }
}

TEST_F(PlacementTest, SpotMovesOutOfOccupiedTime) {
  struct Case {
    const char* name;
    double asked, start;
    bool notice;
  } cases[] = {{"within 0.05 s: no notice", 3.02, 3.05, false},
               {"further: the move notice", 2.9, 3.05, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips.append(video(0, 3.05));
    load(s);
    const Placed p = place(movie(2, false), {}, Where::spot(c.asked, 0));
    ASSERT_TRUE(p.clip);
    EXPECT_NEAR(p.clip->timelineStart, c.start, 1e-9);
    if (c.notice)
      EXPECT_EQ(p.outcome->notice, QStringLiteral("Moved to the nearest gap on V1"));
    else
      EXPECT_FALSE(p.outcome->notice);
  }
}

// One walk over spans in document order can push the item back onto a span
// it already passed; the placement must leave no overlap.
TEST_F(PlacementTest, SpotNeverLandsOnAClip) {
  ProjectState s;
  s.clips.append(video(6, 4));   // 6-10, listed first
  s.clips.append(video(0, 5));   // 0-5
  s.clips.append(video(10, 2));  // 10-12
  load(s);
  const Placed p = place(movie(2, false), {}, Where::spot(4.5, 0));
  ASSERT_TRUE(p.clip);
  const double start = p.clip->timelineStart;
  for (const auto& span : DocumentQueries::occupiedSpans(store.state(), 0, p.clip->id))
    EXPECT_FALSE(span.end > start + 1e-9 && span.start < start + 2 - 1e-9)
        << "overlaps " << span.start << "-" << span.end << " at " << start;
  EXPECT_TRUE(structuralFaults(store.state()).isEmpty());
}

TEST(LibraryPlacementRule, DropStartIsTheNearestFreeStart) {
  using DocumentQueries::Span;
  struct Case {
    const char* name;
    double asked, length;
    QList<Span> spans;
    double start;
  } cases[] = {
      {"free where asked", 3, 1, {{0, 2}, {5, 6}}, 3},
      {"too narrow a gap, spans out of order", 4.5, 2, {{6, 10}, {0, 5}}, 10},
      {"earlier edge nearer", 4.2, 2, {{4, 9}, {0, 1}}, 2},
      {"tie goes earlier", 5, 2, {{4, 8}}, 2},
      {"a gap exactly the length", 7, 2, {{0, 5}, {7, 12}}, 5},
      {"end to end clips: after the last", 100, 2,
       [] {
         QList<Span> s;
         for (int i = 0; i < 1000; ++i) s.append({i * 2.0, i * 2.0 + 2});
         return s;
       }(),
       2000},
      {"negative asks start at 0", -3, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(EditorOps::nearestFreeStart(c.asked, c.length, c.spans), c.start);
  }
  EXPECT_DOUBLE_EQ(LibraryPlacement::endOfPicture(ProjectState{}), 0);
}

}  // namespace
