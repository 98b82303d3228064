// Scrolling while a drag holds the pointer near an edge of the lanes.

#include "Engine/EditorState/EdgeAutoscroller.h"
#include "Engine/EditorState/TimelineViewport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTimer>

#include <memory>

namespace {

// Lanes at (100, 50) in the window, 400 × 200, over content with room to
// scroll both ways.
std::unique_ptr<TimelineViewport> laidOutViewport() {
  auto vp = std::make_unique<TimelineViewport>();
  vp->globalFrame = QRectF(100, 50, 400, 200);
  vp->viewportSize = QSizeF(400, 200);
  vp->contentSize = QSizeF(4000, 2000);
  vp->setHScroll(1000);
  vp->setVScroll(1000);
  return vp;
}

TEST(EdgeAutoscroller, SpeedRisesAcrossTheEdgeZoneAndHoldsBeyondIt) {
  const QRectF frame(100, 50, 400, 200);
  struct Case {
    const char* name;
    QPointF pointer;
    QPointF speed;  // subtracted from the offsets each tick
  };
  const Case cases[] = {
      {"middle", {300, 150}, {0, 0}},
      {"14 inside the right edge", {486, 150}, {-8, 0}},
      {"40 outside the left edge", {60, 150}, {14, 0}},
      {"at the zone's inner boundary", {128, 150}, {0, 0}},
      {"just inside the boundary", {127, 150}, {2 + 12.0 / 28, 0}},
      {"top left corner", {100, 50}, {14, 14}},
      {"below the bottom edge", {300, 400}, {0, -14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF s = EdgeAutoscroller::edgeSpeed(frame, c.pointer);
    EXPECT_DOUBLE_EQ(s.x(), c.speed.x());
    EXPECT_DOUBLE_EQ(s.y(), c.speed.y());
  }
}

TEST(EdgeAutoscroller, TickScrollsTheViewportTowardsTheNearEdge) {
  const auto vp = laidOutViewport();
  EdgeAutoscroller scroller;
  QPointF pointer(486, 150);
  scroller.setPointerSource([&] { return std::optional<QPointF>(pointer); });
  scroller.begin(vp.get());

  scroller.tick();
  EXPECT_EQ(vp->hScroll(), 1008);  // towards the end
  EXPECT_TRUE(vp->vFollowBase);
  EXPECT_EQ(vp->lastUserScroll, TimelineViewport::distantPast());

  pointer = QPointF(60, 40);  // beyond the top left corner
  scroller.tick();
  EXPECT_EQ(vp->hScroll(), 994);
  EXPECT_EQ(vp->vScroll(), 986);
  EXPECT_FALSE(vp->vFollowBase);

  vp->setHScroll(5);  // clamped at the start
  pointer = QPointF(60, 150);
  scroller.tick();
  EXPECT_EQ(vp->hScroll(), 0);
  scroller.end();
}

// The lanes narrowing under a held pointer (a column coming in beside the
// timeline) leave the pointer past their edge without it moving there: no
// scrolling, not even when it then wobbles in place. Leaving the zone and
// coming back is the pointer's own doing, and scrolls.
TEST(EdgeAutoscroller, OnlyThePointersOwnTravelStartsTheScrolling) {
  const auto vp = laidOutViewport();
  EdgeAutoscroller scroller;
  QPointF pointer(400, 150);  // 72 points inside the right edge: no zone
  scroller.setPointerSource([&] { return std::optional<QPointF>(pointer); });
  scroller.begin(vp.get());
  scroller.tick();
  EXPECT_EQ(vp->hScroll(), 1000);

  vp->globalFrame = QRectF(100, 50, 250, 200);  // the pointer is now 50 past it
  for (const QPointF at : {QPointF(400, 150), QPointF(401, 150), QPointF(398, 152)}) {
    pointer = at;
    scroller.tick();
  }
  EXPECT_EQ(vp->hScroll(), 1000) << "scrolled for a pointer the frame moved under";

  pointer = QPointF(250, 150);  // back in the lanes' middle
  scroller.tick();
  pointer = QPointF(340, 150);  // 10 inside the new right edge
  scroller.tick();
  const qreal once = 1000 - EdgeAutoscroller::edgeSpeed(vp->globalFrame, pointer).x();
  EXPECT_DOUBLE_EQ(vp->hScroll(), once);
  scroller.tick();  // held there: it goes on
  EXPECT_GT(vp->hScroll(), once);
  scroller.end();

  // A drag that begins with the pointer in the zone scrolls from its first tick.
  const auto again = laidOutViewport();
  pointer = QPointF(486, 150);
  scroller.begin(again.get());
  scroller.tick();
  EXPECT_EQ(again->hScroll(), 1008);
  scroller.end();
}

TEST(EdgeAutoscroller, TickDoesNothingWithoutWhatItNeeds) {
  struct Case {
    const char* name;
    bool keyWindow;
    QRectF frame;
    bool viewportGone;
    bool pointerSourceSet = true;
  };
  const Case cases[] = {
      {"no key window", false, QRectF(100, 50, 400, 200), false},
      {"frame not laid out", true, QRectF(100, 50, 1, 200), false},
      {"viewport destroyed", true, QRectF(100, 50, 400, 200), true},
      {"no pointer source set", true, QRectF(100, 50, 400, 200), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto vp = laidOutViewport();
    vp->globalFrame = c.frame;
    EdgeAutoscroller scroller;
    if (c.pointerSourceSet)
      scroller.setPointerSource([&]() -> std::optional<QPointF> {
        if (!c.keyWindow) return std::nullopt;
        return QPointF(60, 40);
      });
    scroller.begin(vp.get());
    if (c.viewportGone) vp.reset();
    scroller.tick();
    if (vp) {
      EXPECT_EQ(vp->hScroll(), 1000);
      EXPECT_EQ(vp->vScroll(), 1000);
    } else {
      EXPECT_EQ(scroller.viewport(), nullptr);
    }
  }
}

TEST(EdgeAutoscroller, BeginStartsOneTimerAndEndStopsIt) {
  const auto first = laidOutViewport();
  const auto second = laidOutViewport();
  EdgeAutoscroller scroller;
  scroller.setPointerSource([] { return std::optional<QPointF>(QPointF(486, 150)); });

  scroller.begin(first.get());
  const QTimer* timer = scroller.timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000 / 60);
  scroller.begin(second.get());  // re-pointed, same timer
  EXPECT_EQ(scroller.timer(), timer);
  EXPECT_EQ(scroller.viewport(), second.get());

  // The timer really drives the scrolling, of the latest viewport only.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return second->hScroll() >= 1016; }, 2000));
  EXPECT_EQ(first->hScroll(), 1000);

  scroller.end();
  EXPECT_FALSE(scroller.isRunning());
  EXPECT_EQ(scroller.viewport(), nullptr);
  const qreal stopped = second->hScroll();
  TestSupport::pump(100);
  EXPECT_EQ(second->hScroll(), stopped);

  scroller.begin(first.get());
  EXPECT_TRUE(scroller.isRunning());
  scroller.end();
}

}  // namespace
