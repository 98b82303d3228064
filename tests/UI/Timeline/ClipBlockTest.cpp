// The clip block's own numbers and what a real body paints of it: width and
// radius minimums, name truncation, speed and drift badges, the selection
// outline, locked and ghosted blocks.

#include "ClipViewsFixture.h"

#include "Design/QorColors.h"
#include "UI/Timeline/ClipBlock.h"

namespace {

using namespace ClipViewsTest;

TEST(ClipBlockGeometry, WidthAndRadiusMinimums) {
  struct Case {
    double seconds;
    qreal pps;
    qreal width;
    qreal radius;
  };
  const Case cases[] = {
      {0.02, 100, 3, 1},    // 2 points: at least 3
      {0.08, 100, 8, 1},    // 8 points: no gap trimmed
      {0.085, 100, 7, 1},   // 8.5 points: 1.5 trimmed
      {0.11, 100, 9.5, 1},  // just below 10
      {0.115, 100, 10, 2},  // 10 from here
      {2, 24, 46.5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_NEAR(ClipBlock::width(c.seconds, c.pps), c.width, 1e-9);
    EXPECT_EQ(ClipBlock::cornerRadius(ClipBlock::width(c.seconds, c.pps)), c.radius);
  }
  EXPECT_NEAR(ClipBlock::height(44 * 0.6), 22.4, 1e-9);  // no waveform: not above 30
  EXPECT_EQ(ClipBlock::waveformHeight(ClipBlock::height(44)), 12);
}

TEST(ClipBlockGeometry, NamesAndBadgeTexts) {
  EXPECT_EQ(ClipBlock::displayName(QStringLiteral("abcdefghijklmnopqrstuv")),
            QStringLiteral("abcdefghijklmnopqrstuv"));  // 22: whole
  EXPECT_EQ(ClipBlock::displayName(QStringLiteral("abcdefghijklmnopqrstuvw")),
            QStringLiteral("abcdefghijklmnopqrstu…"));  // 23: 21 and the ellipsis

  struct Speed {
    double speed;
    std::optional<QString> text;
  };
  for (const Speed& c : {Speed{1.5, QStringLiteral("1.5×")},
                         Speed{0.333333, QStringLiteral("0.333×")}, Speed{1, std::nullopt}}) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(ClipBlock::speedBadge(c.speed), c.text);
  }
  struct Drift {
    std::optional<double> drift;
    std::optional<QString> text;
  };
  for (const Drift& c :
       {Drift{0.02, std::nullopt}, Drift{-0.5, QStringLiteral("+0.50s")},
        Drift{0.25, QStringLiteral("-0.25s")}, Drift{std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.drift.value_or(-99));
    EXPECT_EQ(ClipBlock::driftText(c.drift), c.text);
  }
}

TEST(ClipBlockGeometry, InputsCompareDriftNoneAndZeroAsDifferent) {
  ClipBlock::Inputs a;
  ClipBlock::Inputs b = a;
  EXPECT_EQ(a, b);
  b.linkDrift = 0;
  EXPECT_NE(a, b);
}

// The body paints blocks where it hit-tests them.
TEST_F(ClipViews, PaintsSelectionLockAndGhost) {
  auto pixel = [&](QPointF at) { return body->grab().toImage().pixelColor(at.toPoint()); };
  const QRectF r = rect(u.id);
  const QPointF edge(r.left() + 0.4, r.center().y());  // on the 1.5-point outline

  const QColor plain = pixel(edge);
  s.ui.select({u.id}, u.id);
  const QColor selected = pixel(edge);
  EXPECT_GT(selected.green(), plain.green() + 80);
  EXPECT_GT(selected.green(), selected.blue() + 60);  // the accent

  // A locked block is drawn at 45 % opacity: its fill is darker.
  const QPointF inside(r.center().x(), r.top() + 6);
  s.ui.deselectAll();
  const QColor unlocked = pixel(inside);
  s.store.mutate([](ProjectState& d) { d.lockedVideoTracks.insert(0); });
  settle();
  const QColor locked = pixel(inside);
  EXPECT_LT(locked.lightness(), unlocked.lightness());
  s.store.undo();
  settle();

  // Mid-drag the block floats at the ghost's offset: 2 s later its outline
  // is accent (the drag selected it) and its place at rest is empty lane.
  const QPoint at = press(u.id);
  moveTo(at, {200, 0});
  const QRectF rest = rect(u.id);  // the drag's spare lane moved the lanes down
  EXPECT_GT(pixel({rest.left() + 200.4, rest.center().y()}).green(), plain.green() + 40);
  EXPECT_LT(pixel({rest.center().x(), rest.top() + 6}).lightness(), unlocked.lightness());
  release(at, {200, 0});
  EXPECT_DOUBLE_EQ(clip(u.id)->timelineStart, 5);
}

}  // namespace
