// Transition marks on a real timeline body: chip and band geometry, the
// chip's tooltip, menu and eased hover, and the options popover and its
// arrow.

#include "ClipViewsFixture.h"

#include "Design/HoverEases.h"
#include "support/AnimationClock.h"
#include "support/PaintAreas.h"
#include "UI/Timeline/DissolveOptions.h"
#include "UI/Timeline/TransitionMarks.h"

#include <QBitmap>
#include <QMenu>
#include <QPushButton>

namespace {

using namespace ClipViewsTest;

TEST(TransitionMarkGeometry, BandShowsAndFadesInWithTheDissolvesWidth) {
  struct Case {
    const char* name;
    qreal pps;
    qreal frameWidth;
    qreal opacity;
  };
  const Case cases[] = {
      {"20 points: chip only, 18 wide", 40, 18, 0},
      {"26 points: still no band", 52, 18, 0},
      {"40 points: band at (40 - 26) / 26", 80, 40, 14.0 / 26},
      {"52 points: fully opaque", 104, 52, 1},
      {"80 points: opaque", 160, 80, 1},
  };
  Transition t;
  t.track = 1;
  t.time = 3;
  t.duration = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineMetrics m;
    m.pps = c.pps;
    m.videoTrackCount = 3;
    const TransitionMarks::Mark mk = TransitionMarks::mark(t, m);
    EXPECT_DOUBLE_EQ(mk.frame.width(), c.frameWidth);
    EXPECT_NEAR(mk.bandOpacity, c.opacity, 1e-12);
    EXPECT_EQ(mk.band.isEmpty(), c.opacity == 0);
    if (!mk.band.isEmpty()) {
      EXPECT_DOUBLE_EQ(mk.band.height(), 40);  // 44 − 4
    }
    // Centred on the cut, halfway down its own lane (track 1 of 3).
    EXPECT_EQ(mk.frame.center(), QPointF(3 * c.pps, m.videoTrackTop(1) + 22));
    EXPECT_EQ(mk.chip.size(), QSizeF(18, 18));
    EXPECT_EQ(mk.chipHit, mk.chip.adjusted(-4, -4, 4, 4));
  }
}

TEST(TransitionMarkGeometry, TitlesBridgesAndSelection) {
  QStringList titles;
  for (double c : TransitionMarks::kChoices) titles << TransitionMarks::lengthTitle(c);
  EXPECT_EQ(titles, (QStringList{"0.25s", "0.5s", "1s", "2s"}));
  EXPECT_EQ(TransitionMarks::tooltip(1), QStringLiteral("cross-dissolve · 1s"));

  struct Case {
    const char* name;
    double current;
    std::optional<double> highlighted;
  };
  const Case cases[] = {{"0.504 s highlights 0.5s", 0.504, 0.5},
                        {"0.75 s highlights none", 0.75, std::nullopt},
                        {"exactly 2 s", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<double> highlighted;
    for (double choice : TransitionMarks::kChoices)
      if (DissolveOptions::isSelected(choice, c.current)) highlighted = choice;
    EXPECT_EQ(highlighted, c.highlighted);
  }

  VideoClip bridge = TimelineTest::video(2, 1, 0);
  bridge.sourceURL =
      QUrl::fromLocalFile(QStringLiteral("/home/u/.local/share/qor-video/video/gen-vid-7.mp4"));
  VideoClip plain = TimelineTest::video(2, 1, 0);
  plain.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/u/video/gen-vid-7.mp4"));
  EXPECT_TRUE(TransitionMarks::isBridge(bridge));
  EXPECT_FALSE(TransitionMarks::isBridge(plain));
  TimelineMetrics m;
  m.pps = 100;
  m.videoTrackCount = 1;
  EXPECT_EQ(TransitionMarks::bridgeChip(bridge, m).center(), QPointF(250, 22));
}

struct Marks : ClipViews {
  VideoClip a = video(1, 1, 0);
  VideoClip b = video(2, 1, 0);
  Transition t;

  void SetUp() override {
    ClipViews::SetUp();
    t.track = 0;
    t.time = 2;
    t.duration = 0.5;
    ProjectState d;
    d.frameRate = 30;
    d.clips = {a, b};
    d.transitions = {t};
    load(d);
  }
  QPoint chip() const {
    const QRectF r = TransitionMarks::mark(t, body->metrics()).chip;
    return (r.center() + QPointF(body->mainArea().left(), TimelineBodyGeometry::kLanesTop))
        .toPoint();
  }
  const Transition* current() const {
    for (const Transition& x : s.store.state().transitions)
      if (x.id == t.id) return &x;
    return nullptr;
  }
};

TEST_F(Marks, ChipLiesOverTheBlocksWithItsTooltipAndMenu) {
  ASSERT_TRUE(body->transitionAt(chip()));
  EXPECT_EQ(body->transitionAt(chip())->id, t.id);
  EXPECT_EQ(body->toolTipAt(chip()), QStringLiteral("cross-dissolve · 0.5s"));
  auto menu = body->contextMenuAt(chip());
  ASSERT_TRUE(menu);
  QStringList titles;
  for (const QAction* x : menu->actions()) titles << (x->isSeparator() ? "--" : x->text());
  EXPECT_EQ(titles, (QStringList{"0.25s", "0.5s", "1s", "2s", "--", "Remove dissolve"}));
  menu->actions()[2]->trigger();
  ASSERT_TRUE(current());
  EXPECT_DOUBLE_EQ(current()->duration, 1);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  menu->actions().last()->trigger();
  EXPECT_FALSE(current());
  settle();
  EXPECT_FALSE(body->transitionAt(chip()));
}

TEST_F(Marks, PopoverChangesTheLengthStaysOpenAndClosesOnRemove) {
  QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, chip());
  QPointer<DissolveOptions> panel = body->dissolveOptions();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  auto highlighted = [&] {
    QStringList out;
    for (QPushButton* b : panel->choiceButtons())
      if (b->property("selected").toBool()) out << b->text();
    return out;
  };
  EXPECT_EQ(highlighted(), QStringList{"0.5s"});
  panel->choiceButtons()[3]->click();  // 2s
  settle();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(highlighted(), QStringList{"2s"});
  ASSERT_TRUE(current());
  EXPECT_DOUBLE_EQ(current()->duration, 2);
  EXPECT_DOUBLE_EQ(TransitionMarks::mark(*current(), body->metrics()).band.width(), 200);
  panel->removeButton()->click();
  settle();
  EXPECT_FALSE(current());
  EXPECT_TRUE(!panel || !panel->isVisible());
  EXPECT_EQ(s.store.undoStack().size(), 2);
}

TEST_F(Marks, PopoverClosesWhenUndoTakesItsTransitionAway) {
  s.store.mutate([&](ProjectState& d) { d.transitions.clear(); });
  s.store.undo();  // back with the transition
  settle();
  QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, chip());
  QPointer<DissolveOptions> panel = body->dissolveOptions();
  ASSERT_TRUE(panel);
  s.store.redo();  // gone again
  settle();
  EXPECT_TRUE(!panel || !panel->isVisible());
}

}  // namespace

namespace {

// Hovering a chip grows it to 1.12 and lights it, eased out over 0.12 s;
// every frame of the ease repaints the chip alone, never the whole body.
TEST_F(Marks, TheChipsHoverEasesInItsOwnArea) {
  AnimationClock clock;
  PaintAreas areas(body);
  QTest::mouseMove(body, chip());
  areas.flush();
  areas.reset();  // what the pointer's move itself repaints is not the ease's
  const HoverEases& hover = body->chipHover();
  EXPECT_EQ(hover.hovered(), t.id.toString());
  const MotionCurve curve = MotionCurve::easeOut();
  EXPECT_DOUBLE_EQ(hover.amount(t.id.toString()), 0);
  clock.advance(60);
  QCoreApplication::processEvents();
  EXPECT_NEAR(hover.amount(t.id.toString()), curve.at(0.06, 0.12), 0.01);
  clock.advance(60);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(hover.amount(t.id.toString()), 1);
  const int paintsIn = areas.paints;
  const QRect chipArea = body->chipArea(t.id);
  const int chipPaintsIn = areas.within(chipArea);
  QTest::mouseMove(body, QPoint(body->width() - 5, body->height() - 5));
  areas.flush();  // the pointer's own repaint is not the ease's
  areas.reset();
  clock.advance(60);
  QCoreApplication::processEvents();
  EXPECT_NEAR(hover.amount(t.id.toString()), 1 - curve.at(0.06, 0.12), 0.01);
  clock.advance(60);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(hover.amount(t.id.toString()), 0);
  for (const auto& [paints, chipPaints] :
       {std::pair(paintsIn, chipPaintsIn), std::pair(areas.paints, areas.within(chipArea))}) {
    EXPECT_GT(paints, 0);
    EXPECT_GT(chipPaints, 0) << "none of " << paints << " paints kept to the chip";
  }
}

// The options open under the mark, their arrow's tip on the middle of the
// mark's bottom edge.
TEST_F(Marks, ThePopoversArrowPointsAtTheMark) {
  QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, chip());
  QPointer<DissolveOptions> panel = body->dissolveOptions();
  ASSERT_TRUE(panel);
  const QRectF frame = TransitionMarks::mark(t, body->metrics()).frame;
  const QRect anchor =
      frame.translated(body->mainArea().left(), TimelineBodyGeometry::kLanesTop).toAlignedRect();
  const QPoint tip = panel->mapToGlobal(panel->arrowTip());
  EXPECT_EQ(tip, body->mapToGlobal(QPoint(anchor.center().x(), anchor.bottom() + 1)));
  EXPECT_TRUE(panel->mask().contains(panel->arrowTip() + QPoint(0, 1)));
  EXPECT_FALSE(panel->mask().contains(QPoint(2, 2))) << "beside the arrow, above the panel";
  EXPECT_TRUE(panel->mask().contains(QPoint(20, DissolveOptions::kArrowHeight + 20)));
}

}  // namespace
