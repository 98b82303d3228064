// Empty lane space on a real body: click to seek and deselect, the rubber
// band's threshold, Shift and primary rules, what it touches, the lane menu
// and where the band is drawn.
//
// Layout at 24 points per second, no scroll, lane coordinates:
//   video 1   y 0...44     A [1, 3) s   x 24...72
//   video 0   y 46...90    B [2, 4) s   x 48...96,   D [200, 202) s far right
//   audio 0   y 92...114   C [0, 2) s   x 0...48
// Widget point = lane point + (90, 28): the rail and gap, the ruler and gap.

#include "UI/Timeline/TimelineBody.h"

#include "support/TestSupport.h"
#include "TimelineFixture.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/TimelineViewport.h"

#include <gtest/gtest.h>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

using namespace TimelineTest;

const QPointF kOrigin(90, 28);

struct LanesTest : ::testing::Test {
  Services s;
  QWidget window;
  TimelineBody* body =
      new TimelineBody(s.store, s.ui, s.playhead, TimelineBody::kRailWidth, &window);
  VideoClip a = video(1, 2, 1);
  VideoClip b = video(2, 2, 0);
  AudioClip c = audio(0, 2, 0);
  VideoClip d = video(200, 2, 0);

  void SetUp() override {
    ProjectState doc;
    doc.clips.append(a);
    doc.clips.append(b);
    doc.clips.append(d);
    doc.audio.append(c);
    s.store.load(doc);
    s.ui.setPixelsPerSecond(24);
    window.resize(690, 260);
    body->resize(690, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }

  static QPoint at(QPointF lanes) { return (lanes + kOrigin).toPoint(); }

  // Press at `from`, move through `to` (lane coordinates), release at the end.
  void gesture(QPointF from, QList<QPointF> to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(body, Qt::LeftButton, mods, at(from));
    for (QPointF p : to) drag(body, at(p), mods);
    QTest::mouseRelease(body, Qt::LeftButton, mods, at(to.isEmpty() ? from : to.last()));
  }
};

TEST_F(LanesTest, ClickSeeksAndDeselectsUnlessShift) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers mods;
    bool keepsSelection;
  };
  const Case cases[] = {{"plain", Qt::NoModifier, false}, {"shift", Qt::ShiftModifier, true}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    s.ui.select({a.id}, a.id);
    s.playhead.seeks.clear();
    gesture({480, 60}, {}, cs.mods);  // empty space of video lane 0 at 20 s
    ASSERT_EQ(s.playhead.seeks.size(), 1);
    EXPECT_DOUBLE_EQ(s.playhead.seeks.first(), 20);
    EXPECT_EQ(s.ui.selectedIDs().isEmpty(), !cs.keepsSelection);
    EXPECT_FALSE(s.ui.marquee().rect());
  }
}

TEST_F(LanesTest, BandStartsAtFivePointsOfTravel) {
  // 4 points: a click at the release point.
  gesture({480, 60}, {{484, 60}});
  ASSERT_EQ(s.playhead.seeks.size(), 1);
  EXPECT_DOUBLE_EQ(s.playhead.seeks.first(), 484.0 / 24);

  // 5 points (3-4-5): a band while dragging, never a seek.
  s.playhead.seeks.clear();
  QTest::mousePress(body, Qt::LeftButton, {}, at({480, 60}));
  drag(body, at({483, 64}));
  EXPECT_EQ(s.ui.marquee().rect(), QRectF(480, 60, 3, 4));
  QTest::mouseRelease(body, Qt::LeftButton, {}, at({483, 64}));
  EXPECT_TRUE(s.playhead.seeks.isEmpty());
  EXPECT_FALSE(s.ui.marquee().rect());
}

TEST_F(LanesTest, BandSelectionRules) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers mods;
    QList<QPointF> path;
    QSet<QUuid> selected;
    std::optional<QUuid> primary;
  };
  // Before each: C selected and primary.
  const Case cases[] = {
      {"replaces; two hits keep the old primary", Qt::NoModifier, {{60, 60}}, {a.id, b.id}, c.id},
      {"shift adds to the selection held at the start",
       Qt::ShiftModifier,
       {{60, 60}},
       {a.id, b.id, c.id},
       c.id},
      {"shrinking away never drops the base",
       Qt::ShiftModifier,
       {{60, 60}, {95, 45}},
       {c.id},
       c.id},
      {"shrinking away drops the hits", Qt::NoModifier, {{60, 60}, {95, 45}}, {}, c.id},
      {"exactly one hit becomes primary", Qt::NoModifier, {{70, 42}}, {a.id}, a.id},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    s.ui.select({c.id}, c.id);
    gesture({100, 40}, cs.path, cs.mods);  // video lane 1, right of A
    EXPECT_EQ(s.ui.selectedIDs(), cs.selected);
    EXPECT_EQ(s.ui.primaryClipID(), cs.primary);
  }
}

TEST_F(LanesTest, BandTouchesLockedItemsAndItemsOutsideTheBuiltWindow) {
  s.store.mutate([](ProjectState& doc) { doc.lockedVideoTracks = {0}; });
  ASSERT_FALSE(body->builtWindow().contains(200));
  QTest::mousePress(body, Qt::LeftButton, {}, at({100, 60}));
  drag(body, at({4850, 70}));  // far past the visible lanes
  EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{d.id});
  QTest::mouseRelease(body, Qt::LeftButton, {}, at({300, 70}));
  EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{d.id});
}

TEST_F(LanesTest, AudioRowsCountTheDropTargetLane) {
  s.ui.setDragSpawnVideo(true);  // three video lanes: audio 0 now at y 138...160
  ASSERT_EQ(body->metrics().videoTrackCount, 3);
  gesture({100, 150}, {{30, 155}});
  EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{c.id});
}

TEST_F(LanesTest, ClicksTakeTheKeyboardFromATextField) {
  auto* field = new QLineEdit(&window);
  field->setGeometry(0, 230, 80, 20);
  field->show();
  QApplication::setActiveWindow(&window);
  struct Case {
    const char* name;
    QPoint at;
  };
  const Case cases[] = {
      {"rail", {40, 100}},
      {"ruler", at({480, -10})},
      {"empty lane", at({480, 60})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return field->hasFocus(); }));
    QTest::mouseClick(body, Qt::LeftButton, {}, c.at);
    EXPECT_FALSE(field->hasFocus());
  }
}

TEST_F(LanesTest, RazorToolLeavesEmptySpaceAlone) {
  s.ui.setTool(EditorUIState::Tool::razor);
  s.ui.select({a.id}, a.id);
  gesture({480, 60}, {{400, 10}});
  EXPECT_TRUE(s.playhead.seeks.isEmpty());
  EXPECT_FALSE(s.ui.marquee().rect());
  EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{a.id});
}

TEST_F(LanesTest, LaneMenuOnlyOnVideoLanesInUse) {
  s.ui.setDragSpawnVideo(true);  // dashed lane on top: y 0...44; video 1 at 46...90
  struct Case {
    const char* name;
    QPointF lanes;
    bool menu;
  };
  const Case cases[] = {
      {"video lane", {300, 60}, true},
      {"audio lane", {300, 150}, false},
      {"drop-target lane", {300, 20}, false},
      {"below the lanes", {300, 200}, false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    const std::unique_ptr<QMenu> menu = body->contextMenuAt(cs.lanes + kOrigin);
    ASSERT_EQ(menu != nullptr, cs.menu);
    if (!menu) continue;
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Close gap here"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Paste at playhead"));
    EXPECT_FALSE(items[1]->isEnabled());  // empty clipboard
  }
}

TEST_F(LanesTest, RightClickOpensTheLaneMenuAndItsEntriesEdit) {
  // A gap on track 0 from 4 s to 200 s; the pointer rests over it at 6 s.
  QTest::mouseMove(body, at({144, 60}));
  ASSERT_EQ(s.ui.viewport().pointerX, 144);
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at({144, 60}),
                               body->mapToGlobal(at({144, 60})));
  QApplication::sendEvent(body, &rightClick);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  menu->actions().at(0)->trigger();  // Close gap here
  menu->close();
  EXPECT_EQ(s.store.undoStack().size(), 1);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(2).timelineStart, 4);  // D pulled left

  TimelineClipboard clip;
  clip.videos = {video(0, 1)};
  s.ui.setClipboard(clip);
  s.playhead.setCurrentTime(30);
  const std::unique_ptr<QMenu> again = body->contextMenuAt(at({144, 60}));
  ASSERT_TRUE(again->actions().at(1)->isEnabled());
  again->actions().at(1)->trigger();  // Paste at playhead
  EXPECT_EQ(s.store.undoStack().size(), 2);
  ASSERT_TRUE(s.ui.primaryClipID());
  const qsizetype i = s.store.state().clips.indexOfId(*s.ui.primaryClipID());
  ASSERT_GE(i, 0);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(i).timelineStart, 30);
  EXPECT_EQ(s.ui.selectedIDs().size(), 1);
}

TEST_F(LanesTest, BandIsDrawnOverTheLanesItCovers) {
  // Accent at 70 % over black: a clearly green pixel on the band's left edge.
  auto edgeIsDrawn = [&](int x, int y) {
    const QColor px = body->grab().toImage().pixelColor(x, y);
    return px.green() > 100 && px.green() > px.blue() + 40;
  };
  s.ui.marquee().setRect(QRectF(100, 10, 60, 20));
  EXPECT_TRUE(edgeIsDrawn(190, 28 + 20));  // 28 points below its lane y
  EXPECT_FALSE(edgeIsDrawn(190, 20));      // not at its own y, in the ruler
  s.ui.viewport().setHScroll(50);          // the lanes scroll: the band follows
  EXPECT_TRUE(edgeIsDrawn(140, 28 + 20));
  EXPECT_FALSE(edgeIsDrawn(190, 28 + 20));
}

}  // namespace
