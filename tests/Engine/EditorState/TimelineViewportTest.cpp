// Scroll offsets of the timeline: clamping and scrolling.

#include "Engine/EditorState/TimelineViewport.h"

#include <gtest/gtest.h>
#include "SignalCount.h"

#include <cmath>

namespace {

TEST(TimelineViewport, ClampKeepsEachOffsetWithinWhatCanScroll) {
  struct Case {
    const char* name;
    qreal offset;
    qreal content;
    qreal visible;
    qreal expected;
  };
  const Case cases[] = {
      {"inside", 150, 1000, 800, 150},
      {"past the end", 500, 1000, 800, 200},
      {"negative", -20, 1000, 800, 0},
      {"content narrower than viewport", 50, 300, 800, 0},
      {"not a number", std::nan(""), 1000, 800, 0},
      {"infinite", INFINITY, 1000, 800, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineViewport vp;
    vp.viewportSize = QSizeF(c.visible, c.visible);
    vp.contentSize = QSizeF(c.content, c.content);
    vp.setHScroll(c.offset);
    vp.setVScroll(c.offset);
    vp.clamp();
    EXPECT_EQ(vp.hScroll(), c.expected);
    EXPECT_EQ(vp.vScroll(), c.expected);
  }
}

TEST(TimelineViewport, ScrollByStampsUserScrollsAndStopsFollowingOnVerticalMoves) {
  TimelineViewport vp;
  vp.viewportSize = QSizeF(800, 100);
  vp.contentSize = QSizeF(2000, 300);
  SignalCount h(&vp, &TimelineViewport::hScrollChanged);

  vp.scrollBy(5, 0, false);
  EXPECT_EQ(vp.hScroll(), 5);
  EXPECT_TRUE(vp.vFollowBase);
  EXPECT_EQ(vp.lastUserScroll, TimelineViewport::distantPast());

  const QDateTime before = QDateTime::currentDateTimeUtc();
  vp.scrollBy(0, 5, true);
  EXPECT_EQ(vp.vScroll(), 5);
  EXPECT_FALSE(vp.vFollowBase);
  EXPECT_GE(vp.lastUserScroll, before);

  vp.scrollBy(5000, 0, false);  // one clamped change, not two
  EXPECT_EQ(vp.hScroll(), 1200);
  EXPECT_EQ(h.count(), 2);
}

TEST(TimelineViewport, PanOffsetShiftsOnlyAlongThePanningAxes) {
  TimelineViewport vp;
  vp.setHScroll(30);
  vp.setVScroll(12);
  EXPECT_EQ(vp.panOffset(true, true), QPointF(-30, -12));
  EXPECT_EQ(vp.panOffset(true, false), QPointF(-30, 0));
  EXPECT_EQ(vp.panOffset(false, true), QPointF(0, -12));
}

}  // namespace
