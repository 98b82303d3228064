// The pager's rule: it turns the page only while playing, outside the quiet
// time after a manual scroll and in a viewport wider than 80 points.

#include "UI/Timeline/PlayheadPager.h"

#include "TimelineFixture.h"

#include "Engine/EditorState/TimelineViewport.h"

#include <gtest/gtest.h>

namespace {

using namespace TimelineTest;

TEST(PlayheadPager, TurnsThePageWhenThePlayheadLeavesTheView) {
  Services s;
  TimelineViewport& vp = s.ui.viewport();
  PlayheadPager pager(s.playhead, vp, [] { return qreal(100); });
  vp.viewportSize = QSizeF(800, 100);
  vp.contentSize = QSizeF(100'000, 100);

  struct Case {
    const char* name;
    bool playing;
    qreal width;
    bool recentUserScroll;
    qreal scrollBefore;
    double time;
    qreal scrollAfter;
  };
  const Case cases[] = {
      {"inside the view", true, 800, false, 0, 7.88, 0},
      {"within 12 points of the right edge", true, 800, false, 0, 7.89, 749},
      {"left of the view", true, 800, false, 2000, 15, 1460},
      {"left of the view, near the start", true, 800, false, 2000, 0.3, 0},
      {"paused", false, 800, false, 0, 30, 0},
      {"just after a manual scroll", true, 800, true, 0, 30, 0},
      {"narrow viewport", true, 80, false, 0, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vp.viewportSize.setWidth(c.width);
    vp.setHScroll(c.scrollBefore);
    vp.lastUserScroll =
        c.recentUserScroll ? QDateTime::currentDateTimeUtc() : TimelineViewport::distantPast();
    s.playhead.setPlaying(c.playing);
    s.playhead.setCurrentTime(c.time);
    EXPECT_DOUBLE_EQ(vp.hScroll(), c.scrollAfter);
    s.playhead.setPlaying(false);
    s.playhead.setCurrentTime(-1);  // paused: no page; the next time is a change
  }
}

TEST(PlayheadPager, PagesAgainOnceTheUserHasBeenQuiet) {
  Services s;
  TimelineViewport& vp = s.ui.viewport();
  PlayheadPager pager(s.playhead, vp, [] { return qreal(100); });
  vp.viewportSize = QSizeF(800, 100);
  vp.contentSize = QSizeF(100'000, 100);
  s.playhead.setPlaying(true);
  vp.scrollBy(300, 0, true);
  s.playhead.setCurrentTime(20);
  EXPECT_DOUBLE_EQ(vp.hScroll(), 300);  // where the user put it
  vp.lastUserScroll = QDateTime::currentDateTimeUtc().addMSecs(-601);
  s.playhead.setCurrentTime(20.01);
  EXPECT_DOUBLE_EQ(vp.hScroll(), 1961);
}

}  // namespace
