// The ruler: tick intervals and labels, the in/out band and brackets, the
// markers (drag, tooltip, removal), and moving the playhead from the ruler,
// the cap and the grabber.

#include "UI/Timeline/RulerLayout.h"
#include "UI/Timeline/TimelineBody.h"

#include "TimelineFixture.h"

#include "Engine/EditorState/CursorCoordinator.h"
#include "Engine/EditorState/TimelineViewport.h"

#include <gtest/gtest.h>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace {

using namespace TimelineTest;
using TimelineBodyGeometry::TimeRange;

TEST(RulerLayout, TickIntervalFollowsTheZoom) {
  struct Case {
    const char* name;
    qreal pps;
    double interval;
  };
  const Case cases[] = {
      {"very close", 400, 0.5},
      {"band floor belongs to the band", 200, 0.5},
      {"exactly 100", 100, 1},
      {"just below 100", 99.99, 2},
      {"typical", 24, 5},
      {"20", 20, 5},
      {"10", 10, 10},
      {"6.67", 6.67, 15},
      {"editor minimum", 3, 60},
      {"1", 1, 120},
      {"0.5", 0.5, 300},
      {"beyond the ladder", 0.3, 600},
      {"zero", 0, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(RulerLayout::tickInterval(c.pps), c.interval);
  }
}

TEST(RulerLayout, TicksOfAnEmptyProjectStopAtSixtySeconds) {
  TimelineMetrics m;
  m.pps = 24;
  const RulerLayout::Ticks t = RulerLayout::ticks(m, TimeRange{-25, 90});
  EXPECT_DOUBLE_EQ(t.interval, 5);
  QList<double> majors;
  for (int s = 0; s <= 60; s += 5) majors.append(s);
  EXPECT_EQ(t.majors, majors);
  ASSERT_EQ(t.minors.size(), 61);  // every second, 0 ... 60
  EXPECT_DOUBLE_EQ(t.minors[7], 7);

  // A window starting between ticks starts at the multiple before it.
  const RulerLayout::Ticks mid = RulerLayout::ticks(m, TimeRange{12.5, 30});
  EXPECT_DOUBLE_EQ(mid.majors.first(), 10);
  EXPECT_DOUBLE_EQ(mid.majors.last(), 30);

  // Minor ticks need 7 points; at every zoom the editor allows they have 20.
  for (qreal pps : {3.0, 4.9, 10.0, 99.0, 160.0}) {
    m.pps = pps;
    EXPECT_FALSE(RulerLayout::ticks(m, TimeRange{0, 100}).minors.isEmpty()) << pps;
  }
  m.pps = 1;  // 120 s interval: minors 24 s = 24 points apart
  m.totalDuration = 1000;
  EXPECT_FALSE(RulerLayout::ticks(m, TimeRange{0, 1000}).minors.isEmpty());
}

TEST(RulerLayout, InOutBandAndBrackets) {
  TimelineMetrics m;
  m.pps = 10;
  m.totalDuration = 100;
  struct Case {
    const char* name;
    std::optional<double> in, out;
    std::optional<QRectF> band;
    std::optional<qreal> inX, outX;
  };
  const Case cases[] = {
      {"both", 10, 20, QRectF(100, 0, 100, 26), 100, 195},
      {"in alone reaches the content end", 10, {}, QRectF(100, 0, 1200, 26), 100, {}},
      {"out alone: bracket, no band", {}, 20, {}, {}, 195},
      {"out before in: empty band, both brackets", 20, 10, QRectF(200, 0, 0, 26), 200, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    doc.inPoint = c.in;
    doc.outPoint = c.out;
    EXPECT_EQ(RulerLayout::inOutBand(doc, m), c.band);
    EXPECT_EQ(RulerLayout::inBracketX(doc, m.pps), c.inX);
    EXPECT_EQ(RulerLayout::outBracketX(doc, m.pps), c.outX);
  }
}

// A body at 10 points per second over a 100 s document with two markers.
// Ruler point of time t: widget (90 + 10 t − hScroll, y).
struct RulerTest : ::testing::Test {
  Services s;
  QWidget window;
  TimelineBody* body =
      new TimelineBody(s.store, s.ui, s.playhead, TimelineBody::kRailWidth, &window);
  Marker named = marker(10, QStringLiteral("Chorus"));
  Marker unnamed = marker(30);

  void SetUp() override {
    ProjectState doc;
    doc.clips.append(video(0, 100));
    doc.markers.append(named);
    doc.markers.append(unnamed);
    s.store.load(doc);
    s.ui.setPixelsPerSecond(10);
    window.resize(690, 200);
    body->resize(690, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }

  static QPoint ruler(double t, int y = 22) { return QPoint(90 + int(std::lround(t * 10)), y); }
  double markerTime(const QUuid& id) const {
    return s.store.state().markers.at(s.store.state().markers.indexOfId(id)).time;
  }
};

TEST_F(RulerTest, ClickAndDragOnTheRulerMoveThePlayhead) {
  s.playhead.setPlaying(true);
  QTest::mouseClick(body, Qt::LeftButton, {}, ruler(50, 8));
  EXPECT_FALSE(s.playhead.isPlaying());  // the scrub stops playback
  EXPECT_EQ(s.playhead.seeks, QList<double>{50});

  // A drag scrubs and seeks once on release; off the left edge it is 0.
  s.playhead.seeks.clear();
  s.playhead.scrubs.clear();
  QTest::mousePress(body, Qt::LeftButton, {}, ruler(20, 8));
  drag(body, ruler(40, 8));
  drag(body, QPointF(40, 8));  // over the rail: negative time
  QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(40, 8));
  EXPECT_EQ(s.playhead.scrubs, (QList<double>{20, 40, 0}));
  EXPECT_EQ(s.playhead.seeks, QList<double>{0});

  // Past the end: the scrub asks for the time and the player keeps it within
  // the programme; the seek may land up to 30 s past the end.
  s.ui.viewport().setHScroll(500);
  QTest::mousePress(body, Qt::LeftButton, {}, QPoint(90 + 600, 8) - QPoint(1, 0));
  EXPECT_DOUBLE_EQ(s.playhead.currentTime(), 100);
  QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(90 + 600, 8) - QPoint(1, 0));
  EXPECT_DOUBLE_EQ(s.playhead.currentTime(), 109.9);
}

TEST_F(RulerTest, MarkerDragMovesItInOneUndoStep) {
  struct Case {
    const char* name;
    int dx;
    double expected;
    int steps;
  };
  const Case cases[] = {
      {"a click does nothing", 0, 10, 0},
      {"to the right", 55, 15.5, 1},
      {"left of 0 stops at 0", -400, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.store.load(s.store.state());  // fresh history, marker back where it was
    s.store.mutate([&](ProjectState& d) { d.markers[0].time = 10; });
    const qsizetype before = s.store.undoStack().size();
    QTest::mousePress(body, Qt::LeftButton, {}, ruler(10, 22));
    if (c.dx != 0) drag(body, ruler(10, 22) + QPoint(c.dx, 0));
    QTest::mouseRelease(body, Qt::LeftButton, {}, ruler(10, 22) + QPoint(c.dx, 0));
    EXPECT_DOUBLE_EQ(markerTime(named.id), c.expected);
    EXPECT_EQ(s.store.undoStack().size() - before, c.steps);
    EXPECT_TRUE(s.playhead.seeks.isEmpty());  // the ruler's own drag did not run
  }
  s.store.undo();
  EXPECT_DOUBLE_EQ(markerTime(named.id), 10);
}

TEST_F(RulerTest, MarkerRemovedMeanwhileLeavesTheMarkers) {
  QTest::mousePress(body, Qt::LeftButton, {}, ruler(10, 22));
  drag(body, ruler(12, 22));
  s.store.mutate([](ProjectState& d) { d.markers.removeAt(0); });
  const RecordList<Marker> left = s.store.state().markers;
  QTest::mouseRelease(body, Qt::LeftButton, {}, ruler(12, 22));
  EXPECT_EQ(s.store.state().markers.toList(), left.toList());
}

TEST_F(RulerTest, MarkerTooltipAndRemoval) {
  auto tipAt = [&](QPoint p) {
    QHelpEvent help(QEvent::ToolTip, p, body->mapToGlobal(p));
    QApplication::sendEvent(body, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(ruler(20, 20)), QString());  // no marker there: no tip
  EXPECT_EQ(tipAt(ruler(10, 20)), QStringLiteral("Chorus"));
  EXPECT_EQ(tipAt(ruler(30, 20)), QStringLiteral("marker"));

  const std::unique_ptr<QMenu> menu = body->contextMenuAt(ruler(30, 20));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Remove marker"));
  menu->actions().first()->trigger();
  EXPECT_EQ(s.store.state().markers.size(), 1);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  s.store.undo();
  EXPECT_EQ(s.store.state().markers.size(), 2);
}

TEST_F(RulerTest, MarkersAtTheWindowBoundsAreBuilt) {
  const TimeRange w = body->builtWindow();
  ProjectState doc = s.store.state();
  doc.markers = {marker(w.lo), marker(w.hi), marker(w.hi + 0.01)};
  EXPECT_EQ(RulerLayout::markers(doc, 10, w).size(), 2);
}

TEST_F(RulerTest, CapAndGrabberScrubThenSeek) {
  struct Case {
    const char* name;
    QPoint press;  // relative to the playhead's x
    int dx;
    double seek;
  };
  // Playhead at 20 s (x 290). The cap sits on the ruler, the grabber lower.
  const Case cases[] = {
      {"cap, no move", {0, 20}, 0, 20},
      {"grabber edge, 3 points off", {3, 120}, 0, 20},
      {"grabber drag right", {0, 120}, 50, 25},
      {"cap dragged left of 0", {0, 20}, -400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.playhead.setCurrentTime(20);
    s.playhead.setPlaying(true);
    s.playhead.seeks.clear();
    s.playhead.scrubs.clear();
    const QPoint from = ruler(20, 0) + c.press;
    QTest::mousePress(body, Qt::LeftButton, {}, from);
    EXPECT_FALSE(s.playhead.isPlaying());  // pressing stops playback where it is
    if (c.dx) drag(body, from + QPoint(c.dx, 0));
    QTest::mouseRelease(body, Qt::LeftButton, {}, from + QPoint(c.dx, 0));
    EXPECT_DOUBLE_EQ(s.playhead.scrubs.first(), 20);
    ASSERT_EQ(s.playhead.seeks.size(), 1);
    EXPECT_DOUBLE_EQ(s.playhead.seeks.first(), c.seek);
  }
}

TEST_F(RulerTest, GrabberCursorComesAndGoesWithHoverAndTool) {
  CursorCoordinator& cursors = CursorCoordinator::shared();
  s.playhead.setCurrentTime(20);
  QTest::mouseMove(body, ruler(20, 120));
  EXPECT_TRUE(cursors.owners().contains(QStringLiteral("playheadGrabber")));
  EXPECT_EQ(cursors.current(), EditorCursor(Qt::SizeHorCursor));
  s.ui.setTool(EditorUIState::Tool::razor);  // the grabber goes away under the pointer
  EXPECT_FALSE(cursors.owners().contains(QStringLiteral("playheadGrabber")));
  s.ui.setTool(EditorUIState::Tool::select);
  QTest::mouseMove(body, ruler(20, 20));  // over the cap
  EXPECT_TRUE(cursors.owners().contains(QStringLiteral("rulerCap")));
  body->hide();
  EXPECT_TRUE(cursors.owners().isEmpty());
}

}  // namespace
