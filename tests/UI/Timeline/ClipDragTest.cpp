// Body drags of real clip blocks: the threshold, lanes, frame quantising,
// snapping, the readout, insert mode mid-drag and duplicates, each drop one
// undo step.

#include "ClipViewsFixture.h"

#include "support/AnimationClock.h"
#include "support/PaintAreas.h"

#include <QKeyEvent>

namespace {

using namespace ClipViewsTest;

TEST_F(ClipViews, ThresholdSeparatesClickFromDrag) {
  struct Case {
    const char* name;
    QPointF travel;
    bool drags;
  };
  const Case cases[] = {{"2 points is a click", {2, 0}, false},
                        {"2.9 points diagonally is a click", {2, 2}, false},
                        {"3 points drags", {3, 0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ui.deselectAll();
    const qsizetype steps = s.store.undoStack().size();
    const QPoint at = press(u.id);
    moveTo(at, c.travel);
    EXPECT_EQ(!s.ui.dragGhost().draggingIDs().isEmpty(), c.drags);
    EXPECT_EQ(s.ui.dragSpawnVideo(), c.drags);
    release(at, c.travel);
    EXPECT_EQ(s.store.undoStack().size(), steps + (c.drags ? 1 : 0));
    EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{u.id});  // selected by the click or the drag
    EXPECT_FALSE(s.ui.dragSpawnVideo());
    EXPECT_FALSE(s.ui.dragReadout().info());
  }
}

TEST_F(ClipViews, DropTargetLaneEasesInAndOut) {
  // 0.12 s ease-out of the offered lane's outline when a drag raises its
  // flag and when the release clears it; the lane keeps its place while it
  // fades unless the drop put the clip in it. Only the lane repaints.
  struct Case {
    const char* name;
    QUuid id;
    qreal dy;  // points, down positive
    bool audio;
    bool used;  // the drop lands in the offered lane
  };
  const Case cases[] = {
      {"picture stays", u.id, 0, false, false},
      {"picture into the new lane", u.id, -2 * 46, false, true},
      {"sound stays", la.id, 0, true, false},
      {"sound into the new lane", la.id, 24, true, true},
  };
  const ProjectState original = s.store.state();
  const MotionCurve curve = MotionCurve::easeOut();
  const double half = curve.at(0.06, 0.12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(original);
    s.ui.select({c.id}, c.id);
    s.ui.linkIsolated = true;
    const int used = c.audio ? 1 : 2;
    auto lanes = [&] {
      return c.audio ? body->metrics().audioTrackCount : body->metrics().videoTrackCount;
    };
    AnimationClock clock;
    const QPoint at = press(c.id);
    moveTo(at, {6, c.dy});
    EXPECT_EQ(lanes(), used + 1);  // the lane takes its place at once
    EXPECT_DOUBLE_EQ(body->laneOffer(c.audio), 0);
    const QRect area = body->offeredLaneArea(c.audio);
    ASSERT_FALSE(area.isEmpty());
    PaintAreas paints(body);
    clock.advance(0);
    settle();
    paints.flush();  // the drag's own repaints land before the ease's are counted
    paints.reset();
    clock.advance(60);
    EXPECT_NEAR(body->laneOffer(c.audio), half, 0.01);
    settle();
    EXPECT_GT(paints.paints, 0);
    EXPECT_TRUE(area.contains(paints.largest)) << "the lane's area, not the whole body";
    clock.advance(60);
    EXPECT_DOUBLE_EQ(body->laneOffer(c.audio), 1);

    release(at, {6, c.dy});
    if (c.used) {  // the lane is a used one now: nothing fades
      EXPECT_DOUBLE_EQ(body->laneOffer(c.audio), 0);
      EXPECT_EQ(lanes(), used + 1);
      continue;
    }
    EXPECT_EQ(lanes(), used + 1);
    clock.advance(60);
    EXPECT_NEAR(body->laneOffer(c.audio), 1 - half, 0.01);
    EXPECT_EQ(lanes(), used + 1);  // fading in its place
    clock.advance(60);
    EXPECT_DOUBLE_EQ(body->laneOffer(c.audio), 0);
    EXPECT_EQ(lanes(), used);  // gone, as at once
  }
}

TEST_F(ClipViews, LaneChangesByDistanceWithinUsedTracks) {
  struct Case {
    const char* name;
    QUuid id;
    qreal dy;  // points, down positive
    int rows;  // ghost row delta
    qint64 track;
  };
  const Case cases[] = {
      {"22 points up stays", u.id, -22, 0, 0},
      {"23 points up is one lane", u.id, -23, 1, 1},
      {"five lanes up stops one above the used tracks", u.id, -5 * 46, 2, 2},
      {"down from track 0 stays", u.id, 100, 0, 0},
      {"sound: 12 points down is one lane", la.id, 12, 1, 1},
      {"sound: 11 points down stays", la.id, 11, 0, 0},
  };
  const ProjectState original = s.store.state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.store.load(original);
    s.ui.setPixelsPerSecond(100);
    settle();
    s.ui.select({c.id}, c.id);
    s.ui.linkIsolated = true;  // the sound moves without its picture
    const QPoint at = press(c.id);
    moveTo(at, {0, c.dy});
    const bool audio = c.id == la.id;
    EXPECT_EQ(audio ? s.ui.dragGhost().audioRowDelta() : s.ui.dragGhost().videoRowDelta(), c.rows);
    release(at, {0, c.dy});
    EXPECT_EQ(audio ? sound(c.id)->track : clip(c.id)->track, c.track);
  }
}

TEST_F(ClipViews, OffsetsQuantiseToFramesAndClampAtZero) {
  struct Case {
    const char* name;
    double frameRate;
    qreal dx;  // points at 100 per second
    double dxSeconds;
  };
  const Case cases[] = {
      {"1.5 frames later rounds to 2", 30, 5, 2.0 / 30},
      {"1.5 frames earlier rounds to -2", 30, -5, -2.0 / 30},
      {"rate 0 counts as 1 frame per second", 0, 150, 2},
      {"before 0 clamps the start to 0", 30, -500, -3},
  };
  const ProjectState original = s.store.state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc = original;
    doc.frameRate = c.frameRate;
    s.store.load(doc);
    s.ui.setPixelsPerSecond(100);
    settle();
    const QPoint at = press(u.id);
    moveTo(at, {c.dx, 0});
    EXPECT_NEAR(s.ui.dragGhost().dxSeconds(), c.dxSeconds, 1e-9);
    release(at, {c.dx, 0});
    EXPECT_NEAR(clip(u.id)->timelineStart, 3 + c.dxSeconds, 1e-9);
  }
}

TEST_F(ClipViews, SnapCatchesWithinSevenPointsAndHoldsToTwelvePointSix) {
  s.ui.setSnapEnabled(true);
  s.playhead.setCurrentTime(30);  // out of the way
  // U starts at 3 s; the linked picture ends at 2 s, 100 points to the left.
  struct Step {
    qreal dx;
    std::optional<double> snappedTo;
    double dxSeconds;
  };
  const Step steps[] = {
      {-80, std::nullopt, -0.8},             // 20 points off: free
      {-94, 2, -1},                          // 6 points off: caught
      {-88, 2, -1},                          // 12 points off: still held
      {-87, std::nullopt, -0.866666666667},  // 13 points off: let go (quantised to frames)
  };
  const QPoint at = press(u.id);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dx);
    moveTo(at, {step.dx, 0});
    EXPECT_EQ(s.ui.snapIndicator().time(), step.snappedTo);
    EXPECT_NEAR(s.ui.dragGhost().dxSeconds(), step.dxSeconds, 1e-6);
  }
  release(at, {-87, 0});
  EXPECT_FALSE(s.ui.snapIndicator().time());
}

TEST_F(ClipViews, ReadoutAndInsertModeFollowCtrlMidDrag) {
  const QPoint at = press(u.id);
  moveTo(at, {150, 0});
  ASSERT_TRUE(s.ui.dragReadout().info());
  EXPECT_EQ(s.ui.dragReadout().info()->primary, QStringLiteral("+0:01:15"));
  EXPECT_EQ(s.ui.dragReadout().info()->secondary, QStringLiteral("at 0:04:15"));

  // Ctrl pressed while the pointer rests: insert at once.
  QTest::keyPress(body, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(s.ui.dragGhost().mode(), EditorOps::DropMode::insert);
  EXPECT_EQ(s.ui.dragReadout().info()->secondary, QStringLiteral("insert at 0:04:15"));
  QTest::keyRelease(body, Qt::Key_Control, Qt::NoModifier);
  EXPECT_EQ(s.ui.dragGhost().mode(), EditorOps::DropMode::overwrite);

  moveTo(at, {-150, 0}, Qt::ControlModifier);
  EXPECT_EQ(s.ui.dragGhost().mode(), EditorOps::DropMode::insert);
  EXPECT_EQ(s.ui.dragReadout().info()->primary, QStringLiteral("-0:01:15"));
  EXPECT_EQ(s.ui.dragReadout().info()->secondary, QStringLiteral("insert at 0:01:15"));
  const qsizetype steps = s.store.undoStack().size();
  release(at, {-150, 0}, Qt::ControlModifier);
  EXPECT_EQ(s.store.undoStack().size(), steps + 1);
  EXPECT_DOUBLE_EQ(clip(u.id)->timelineStart, 1.5);
  EXPECT_EQ(s.ui.dragGhost().mode(), EditorOps::DropMode::overwrite);  // reset
  EXPECT_FALSE(s.ui.dragReadout().info());
}

TEST_F(ClipViews, DuplicateOfALinkedPairIsANewPairInOneStep) {
  const qsizetype steps = s.store.undoStack().size();
  dragBy(lv.id, {600, 0}, Qt::AltModifier);  // 6 s later
  const ProjectState& doc = s.store.state();
  ASSERT_EQ(doc.clips.size(), 4);
  ASSERT_EQ(doc.audio.size(), 2);
  EXPECT_EQ(s.store.undoStack().size(), steps + 1);
  // The originals stay; the copies land at the ghost's place, linked to
  // each other only.
  EXPECT_DOUBLE_EQ(clip(lv.id)->timelineStart, 0);
  EXPECT_DOUBLE_EQ(sound(la.id)->timelineStart, 0);
  const VideoClip& picture = doc.clips.last();
  const AudioClip& copy = doc.audio.last();
  EXPECT_DOUBLE_EQ(picture.timelineStart, 6);
  EXPECT_DOUBLE_EQ(copy.timelineStart, 6);
  ASSERT_TRUE(picture.linkID && copy.linkID);
  EXPECT_EQ(picture.linkID, copy.linkID);
  EXPECT_NE(picture.linkID, link);
  EXPECT_EQ(s.ui.selectedIDs(), (QSet<QUuid>{picture.id, copy.id}));

  s.store.undo();
  EXPECT_EQ(s.store.state().clips.size(), 3);
  EXPECT_EQ(s.store.state().audio.size(), 1);
}

TEST_F(ClipViews, DuplicateSkipsItemsOnLockedTracks) {
  s.store.mutate([](ProjectState& d) { d.lockedAudioTracks.insert(0); });
  settle();
  dragBy(lv.id, {600, 0}, Qt::AltModifier);
  EXPECT_EQ(s.store.state().clips.size(), 4);
  EXPECT_EQ(s.store.state().audio.size(), 1);  // the locked sound is not copied
}

TEST_F(ClipViews, AltReleasedMidDragStillDuplicatesAndAudioNeverDoes) {
  const QPoint at = press(lv.id, Qt::AltModifier);
  moveTo(at, {300, 0}, Qt::AltModifier);
  moveTo(at, {600, 0});
  release(at, {600, 0});
  EXPECT_EQ(s.store.state().clips.size(), 4);

  s.ui.deselectAll();
  dragBy(la.id, {0, 3}, Qt::AltModifier);  // an Alt drag of a sound moves it
  EXPECT_EQ(s.store.state().audio.size(), 2);
}

}  // namespace
