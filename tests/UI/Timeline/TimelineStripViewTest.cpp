// The panel: toolbar over body, pointer-over flag, fit once per loaded
// document (retried when the column is measured late) and growth when
// tracks are added unless the panel was sized by hand, eased out over
// 0.25 s.

#include "UI/Timeline/TimelineStripView.h"

#include "support/AnimationClock.h"
#include "support/TestSupport.h"
#include "TimelineFixture.h"

#include "Engine/EditorState/TimelineViewport.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineToolbar.h"

#include <gtest/gtest.h>
#include <QEnterEvent>

namespace {

using namespace TimelineTest;

struct StripTest : ::testing::Test {
  Services s;
  TimelineStripView* strip = nullptr;

  void SetUp() override {
    ProjectState doc;
    doc.clips.append(video(0, 10));
    s.store.load(doc);
    strip = new TimelineStripView(s.store, s.ui, s.playhead, s.keyBindings);
    strip->resize(900, 240);
  }
  void TearDown() override { delete strip; }
};

TEST_F(StripTest, StacksTheToolbarOverTheBody) {
  strip->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
  EXPECT_EQ(strip->toolbar().geometry(), QRect(0, 0, 900, 26));
  EXPECT_EQ(strip->body().geometry(), QRect(0, 36, 900, 240 - 36));
}

TEST_F(StripTest, FitsOncePerLoadRetryingWhenTheColumnArrivesLate) {
  s.ui.canvasColumnHeight = 0;  // not laid out yet
  strip->show();
  settle();
  EXPECT_EQ(s.ui.fittedLoadCount, -1);  // the first fit bailed out
  s.ui.canvasColumnHeight = 900;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return s.ui.fittedLoadCount == s.store.loadCount(); }));

  // A new document re-arms fitting, following the base lanes, and forgets
  // a hand-sized panel.
  s.ui.userSizedPanel = true;
  s.ui.viewport().vFollowBase = false;
  ProjectState next;
  next.clips.append(video(0, 5, 5));
  s.store.load(next);
  EXPECT_FALSE(s.ui.userSizedPanel);
  EXPECT_TRUE(s.ui.viewport().vFollowBase);
  settle();
  EXPECT_EQ(s.ui.fittedLoadCount, s.store.loadCount());
}

TEST_F(StripTest, GrowsForNewTracksUnlessSizedByHand) {
  s.ui.canvasColumnHeight = 1200;
  s.ui.setTimelinePanelHeight(150);
  s.ui.userSizedPanel = true;
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 4)); });
  EXPECT_DOUBLE_EQ(s.ui.timelinePanelHeight(), 150);
  s.ui.userSizedPanel = false;
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 5)); });
  EXPECT_GT(s.ui.timelinePanelHeight(), 150);
}

TEST_F(StripTest, GrowthEasesOutOverAQuarterSecond) {
  // The height the instant growth reaches: the end of the ease.
  EditorUIState instant;
  instant.canvasColumnHeight = 1200;
  instant.setTimelinePanelHeight(150);
  instant.growTimelineIfNeeded(6, 1);
  const qreal grown = instant.timelinePanelHeight();
  ASSERT_GT(grown, 151);

  s.ui.canvasColumnHeight = 1200;
  s.ui.setTimelinePanelHeight(150);
  AnimationClock clock;
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 5)); });
  const MotionCurve curve = MotionCurve::easeOut();
  struct Step {
    int ms;
    double progress;
  };
  for (const Step& step : {Step{0, 0.0}, Step{125, curve.at(0.125, 0.25)}, Step{250, 1.0}}) {
    SCOPED_TRACE(step.ms);
    clock.advanceTo(step.ms);
    EXPECT_NEAR(s.ui.timelinePanelHeight(), Motion::mix(150, grown, step.progress), 0.01);
  }
  EXPECT_DOUBLE_EQ(s.ui.timelinePanelHeight(), grown);
  EXPECT_FALSE(strip->growth().isRunning());

  // A hand sizing during the ease keeps its height.
  s.ui.setTimelinePanelHeight(150);
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 6)); });
  clock.advance(100);
  ASSERT_TRUE(strip->growth().isRunning());
  s.ui.setTimelinePanelHeight(180);
  clock.advance(200);
  EXPECT_DOUBLE_EQ(s.ui.timelinePanelHeight(), 180);
}

// A track added and taken away again (T, then Ctrl+Z) leaves the panel as
// high as it was; a height the user chose since stands.
TEST_F(StripTest, UndoingTheTracksThatGrewThePanelGivesTheHeightBack) {
  s.ui.canvasColumnHeight = 1200;
  s.ui.setTimelinePanelHeight(150);
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 4)); });
  const qreal once = s.ui.timelinePanelHeight();
  ASSERT_GT(once, 150);
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 5)); });
  const qreal twice = s.ui.timelinePanelHeight();
  ASSERT_GT(twice, once);
  s.store.undo();
  EXPECT_DOUBLE_EQ(s.ui.timelinePanelHeight(), once);
  s.store.undo();
  EXPECT_DOUBLE_EQ(s.ui.timelinePanelHeight(), 150);
  s.store.redo();
  EXPECT_DOUBLE_EQ(s.ui.timelinePanelHeight(), once);

  s.ui.setTimelinePanelHeight(400);  // the resize handle
  s.ui.userSizedPanel = true;
  s.store.undo();
  EXPECT_DOUBLE_EQ(s.ui.timelinePanelHeight(), 400);
}

TEST_F(StripTest, TracksThePointerOverThePanel) {
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(strip, &enter);
  EXPECT_TRUE(s.ui.isPointerOverTimeline);
  s.ui.viewport().pointerX = 120;
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(strip, &leave);
  EXPECT_FALSE(s.ui.isPointerOverTimeline);
  EXPECT_FALSE(s.ui.viewport().pointerX);
}

}  // namespace
