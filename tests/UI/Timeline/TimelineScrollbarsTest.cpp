// The two timeline scrollbars on a real panel: thumb sizes and places, thumb
// drags, cap drags that resize lanes or zoom keeping the opposite edge, the
// resets on double-click, and the cap cursors.

#include "StripFixture.h"

#include "Engine/EditorState/CursorCoordinator.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "support/AnimationClock.h"
#include "UI/Timeline/TimelineScrollbars.h"

#include <QApplication>
#include <QEnterEvent>

#include <cmath>

namespace {

using namespace TimelineTest;
using Part = TimelineScrollbar::Part;

struct ScrollbarsTest : StripTest {
  VerticalTimelineScrollbar& vBar() const { return strip->verticalScrollbar(); }
  HorizontalTimelineScrollbar& hBar() const { return strip->horizontalScrollbar(); }
  TimelineViewport& viewport() const { return s.ui.viewport(); }

  // Where a part of the bar lies, along the bar's axis, as a widget point.
  static QPoint point(const TimelineScrollbar&, qreal along, bool vertical) {
    return vertical ? QPoint(5, int(along)) : QPoint(int(along), 5);
  }
  // Presses at `from` and drags by `by` points along the axis, releasing there.
  void dragBar(TimelineScrollbar& bar, bool vertical, qreal from, qreal by) {
    const QPoint start = point(bar, from, vertical);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, start);
    const QPoint end = vertical ? start + QPoint(0, int(by)) : start + QPoint(int(by), 0);
    drag(&bar, QPointF(start + (end - start) / 2));
    drag(&bar, QPointF(end));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, end);
  }
  qreal startCap(const TimelineScrollbar& bar) const { return bar.thumbOffset() + 4; }
  qreal endCap(const TimelineScrollbar& bar) const {
    return bar.thumbOffset() + bar.thumbLength() - 4;
  }
  qreal middle(const TimelineScrollbar& bar) const {
    return bar.thumbOffset() + bar.thumbLength() / 2;
  }
};

ProjectState tracks(int count, double seconds = 10) {
  ProjectState doc;
  for (int t = 0; t < count; ++t) doc.clips.append(video(0, seconds, t));
  return doc;
}

TEST_F(ScrollbarsTest, ThumbsFollowTheVisibleFractionWithTheirMinimums) {
  struct Case {
    const char* name;
    int videoTracks;
    double seconds;
    qreal pps;
    int height;
    bool vertical;
    qreal expected;  // thumb length
  };
  // Body heights: panel − 36; lanes: body − 28; the vertical track: body − 26.
  const Case cases[] = {
      {"lanes fit: the vertical thumb fills its track", 1, 10, 24, 260, true, 224 - 26},
      {"eight lanes in 56 points: the vertical thumb", 8, 10, 24, 120, true,
       (56.0 / (8 * 46 + 22)) * (84 - 26)},
      {"a long project at 3 pps: the horizontal thumb stays 40", 1, 30000, 3, 260, false, 40},
      {"a short track: the vertical thumb overflows it at 30", 8, 10, 24, 60, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete strip;
    strip = nullptr;
    open(tracks(c.videoTracks, c.seconds), c.pps, 900, c.height);
    const TimelineScrollbar& bar = c.vertical ? static_cast<TimelineScrollbar&>(vBar()) : hBar();
    EXPECT_NEAR(bar.thumbLength(), std::max(c.expected, c.vertical ? 30.0 : 40.0), 0.5);
  }
}

TEST_F(ScrollbarsTest, AThumbDragScrollsAlongItsTravelAndStaysInRange) {
  open(tracks(8), 24, 900, 160);  // lanes 96 of 390 high
  viewport().vFollowBase = false;
  viewport().setVScroll(0);
  const qreal travel = vBar().trackLength() - vBar().thumbLength();
  const qreal maxScroll = vBar().maxScroll();
  struct Case {
    const char* name;
    qreal by;
    qreal expected;
  };
  const Case cases[] = {
      {"half the travel: half the range", travel / 2, maxScroll / 2},
      {"past the end: the end", travel * 3, maxScroll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewport().setVScroll(0);
    dragBar(vBar(), true, middle(vBar()), std::round(c.by));
    EXPECT_NEAR(viewport().vScroll(), c.expected, maxScroll / travel);
    EXPECT_GT(viewport().lastUserScroll, TimelineViewport::distantPast());
  }
  // The thumb sits at the end while vScroll is past the range (content shrank).
  viewport().setVScroll(maxScroll * 5);
  EXPECT_NEAR(vBar().thumbOffset(), travel, 1e-9);
  // The drag ends the following of the base lanes, so it lasts.
  EXPECT_FALSE(viewport().vFollowBase);

  // Content no taller than the view: nothing to scroll.
  delete strip;
  strip = nullptr;
  open(tracks(1), 24, 900, 260);
  dragBar(vBar(), true, middle(vBar()), 40);
  EXPECT_EQ(viewport().vScroll(), 0);
}

TEST_F(ScrollbarsTest, VerticalCapsResizeTheLanesByTwoPerHundredTwentyPoints) {
  open(tracks(1), 24, 900, 600);
  struct Case {
    const char* name;
    bool bottom;
    qreal by;
    qreal from;
    qreal expected;
  };
  const Case cases[] = {
      {"bottom cap down 120: doubles", true, 120, 1, 2},
      {"bottom cap down 240: stops at 3", true, 240, 1, 3},
      {"bottom cap up 120: 0.6, not 0.5", true, -120, 1, 0.6},
      {"top cap up 120: doubles", false, -120, 1, 2},
      {"top cap down 60: 1/sqrt 2", false, 60, 1, 1 / std::sqrt(2.0)},
      {"a second drag starts from the scale reached", true, 120, 1.5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ui.setTrackScale(c.from);
    settle();
    const qreal at = c.bottom ? endCap(vBar()) : startCap(vBar());
    EXPECT_EQ(vBar().partAt(point(vBar(), at, true)), c.bottom ? Part::endCap : Part::startCap);
    dragBar(vBar(), true, at, c.by);
    EXPECT_NEAR(s.ui.trackScale(), c.expected, 1e-9);
  }
  s.ui.setTrackScale(2.4);
  QTest::mouseDClick(&vBar(), Qt::LeftButton, Qt::NoModifier, point(vBar(), middle(vBar()), true));
  EXPECT_EQ(s.ui.trackScale(), 1);
}

TEST_F(ScrollbarsTest, HorizontalCapsZoomKeepingTheOppositeEdge) {
  // Lanes 600 points wide, 24 pps, scrolled to 10 s: the view shows 10 … 35 s.
  ProjectState doc = tracks(1, 60);
  struct Case {
    const char* name;
    bool trailing;
    double dtSeconds;  // the cap's travel expressed in content seconds
    qreal pps;         // expected zoom
    double start;      // expected visible start, seconds
  };
  const Case cases[] = {
      {"trailing +25 s: span 50 s at 12 pps, start kept at 10 s", true, 25, 12, 10},
      {"trailing far left: span 0.25 s, zoom stops at 160, start kept", true, -60, 160, 10},
      {"leading +30 s past the end: start = end − 0.25, zoom 160", false, 30, 160, 35 - 0.25},
      {"leading −20 s: stops at time 0", false, -20, 600.0 / 35, 0},
  };
  open(doc, 24, 690, 260);  // visible width 690 − 90 = 600
  ASSERT_EQ(viewport().viewportSize.width(), 600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ui.setPixelsPerSecond(24);
    settle();
    viewport().setHScroll(240);  // 10 s … 35 s
    settle();
    const double contentDuration = hBar().contentDuration();
    const qreal by = c.dtSeconds / contentDuration * hBar().trackLength();
    const qreal at = c.trailing ? endCap(hBar()) : startCap(hBar());
    dragBar(hBar(), false, at, std::round(by));
    const double rounding = 1.0 / hBar().trackLength() * contentDuration;  // whole points
    EXPECT_NEAR(s.ui.pixelsPerSecond(), c.pps, c.pps == 160 ? 0 : c.pps * rounding);
    EXPECT_NEAR(viewport().hScroll() / s.ui.pixelsPerSecond(), c.start, rounding + 1e-9);
  }
}

TEST_F(ScrollbarsTest, DoubleClickOnTheHorizontalThumbFitsTheProject) {
  struct Case {
    const char* name;
    double seconds;
    int width;
    qreal pps;
  };
  const Case cases[] = {
      {"120 s in a 1,224-point view: 10 pps from the start", 120, 1224 + 90, 10},
      {"an empty project: nothing", 0, 900, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete strip;
    strip = nullptr;
    open(c.seconds > 0 ? tracks(1, c.seconds) : ProjectState(), 24, c.width, 260);
    viewport().setHScroll(100);
    QTest::mouseDClick(&hBar(), Qt::LeftButton, Qt::NoModifier,
                       point(hBar(), middle(hBar()), false));
    EXPECT_DOUBLE_EQ(s.ui.pixelsPerSecond(), c.pps);
    if (c.seconds > 0) {
      EXPECT_EQ(viewport().hScroll(), 0);
    }
  }
}

TEST_F(ScrollbarsTest, HoverLightsTheBarAndCapsShowTheResizeCursor) {
  open(tracks(1), 24, 900, 260);
  CursorCoordinator& cursors = s.ui.cursors();
  const QPoint cap = point(hBar(), startCap(hBar()), false);
  QEnterEvent enter(cap, hBar().mapTo(&window, QPointF(cap)), hBar().mapToGlobal(QPointF(cap)));
  QApplication::sendEvent(&hBar(), &enter);
  EXPECT_TRUE(hBar().isHovered());
  ASSERT_TRUE(cursors.owners().contains(QStringLiteral("hScrollbarCap")));
  EXPECT_EQ(cursors.current().shape, Qt::SizeHorCursor);

  drag(&hBar(), QPointF(point(hBar(), middle(hBar()), false)), Qt::NoModifier, Qt::NoButton);
  EXPECT_FALSE(cursors.owners().contains(QStringLiteral("hScrollbarCap")));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&hBar(), &leave);
  EXPECT_FALSE(hBar().isHovered());
}

}  // namespace

namespace {

// The bar lights on hover and dims on leaving, eased in and out over 0.12 s.
TEST_F(ScrollbarsTest, HoverEasesInAndOut) {
  open(tracks(1), 24, 900, 260);
  AnimationClock clock;
  const MotionCurve curve = MotionCurve::easeInOut();
  const QPoint at = point(hBar(), middle(hBar()), false);
  QEnterEvent enter(at, hBar().mapTo(&window, QPointF(at)), hBar().mapToGlobal(QPointF(at)));
  QApplication::sendEvent(&hBar(), &enter);
  const struct {
    int ms;
    double shown;
  } entering[] = {{0, 0}, {60, curve.at(0.06, 0.12)}, {120, 1}};
  for (const auto& m : entering) {
    clock.advanceTo(m.ms);
    EXPECT_NEAR(hBar().hoverShown(), m.shown, 0.01) << m.ms;
  }
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&hBar(), &leave);
  clock.advance(60);
  EXPECT_NEAR(hBar().hoverShown(), 1 - curve.at(0.06, 0.12), 0.01);
  clock.advance(60);
  EXPECT_DOUBLE_EQ(hBar().hoverShown(), 0);
}

}  // namespace
