// Where popovers open: beside their anchor on the side they prefer when it
// has room, on the other side when only that one has, and never outside the
// screen area of the anchor.

#include "Design/QorTheme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QTest>

namespace {

using QorTheme::PopoverAlign;
using QorTheme::PopoverSide;

TEST(PopoverPlacement, StaysBesideItsAnchorAndInsideTheScreen) {
  const QRect area(0, 0, 1000, 800);
  struct Case {
    const char* name;
    QRect anchor;
    QSize size;
    PopoverSide side;
    PopoverAlign align;
    QPoint expected;
  };
  const Case cases[] = {
      {"above, centred, with room",
       {480, 700, 40, 20},
       {200, 300},
       PopoverSide::above,
       PopoverAlign::centre,
       {400, 396}},
      {"below, leading, with room",
       {100, 100, 40, 20},
       {200, 300},
       PopoverSide::below,
       PopoverAlign::leading,
       {100, 124}},
      {"above without room turns below",
       {480, 50, 40, 20},
       {200, 300},
       PopoverSide::above,
       PopoverAlign::centre,
       {400, 74}},
      {"below without room turns above (an anchor at the bottom)",
       {480, 770, 40, 20},
       {200, 300},
       PopoverSide::below,
       PopoverAlign::centre,
       {400, 466}},
      {"room on neither side: the larger side, kept inside",
       {480, 300, 40, 20},
       {200, 600},
       PopoverSide::above,
       PopoverAlign::centre,
       {400, 200}},
      {"room on neither side, more below",
       {480, 200, 40, 20},
       {200, 700},
       PopoverSide::above,
       PopoverAlign::centre,
       {400, 100}},
      {"taller than the screen: the top stays on screen",
       {480, 700, 40, 20},
       {200, 900},
       PopoverSide::above,
       PopoverAlign::centre,
       {400, 0}},
      {"at the right edge: pulled in",
       {980, 400, 20, 20},
       {200, 100},
       PopoverSide::above,
       PopoverAlign::centre,
       {800, 296}},
      {"at the left edge: pulled in",
       {0, 400, 20, 20},
       {200, 100},
       PopoverSide::below,
       PopoverAlign::centre,
       {0, 424}},
      {"exactly fits above",
       {480, 304, 40, 20},
       {200, 300},
       PopoverSide::above,
       PopoverAlign::centre,
       {400, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QorTheme::popoverOrigin(c.anchor, c.size, area, c.side, c.align), c.expected);
  }
  // A second screen to the right: the popover stays on the anchor's screen.
  const QRect right(1000, 0, 1000, 800);
  EXPECT_EQ(QorTheme::popoverOrigin({1000, 770, 40, 20}, {200, 300}, right, PopoverSide::below,
                                    PopoverAlign::centre),
            QPoint(1000, 466));
}

// A popover of a button at the bottom-right corner of a maximised window.
TEST(PopoverPlacement, APopoverOfAMaximisedWindowStaysOnScreen) {
  QWidget window;
  auto* button = new QWidget(&window);
  button->setFixedSize(24, 24);
  window.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  button->move(window.width() - 24, window.height() - 24);
  const QRect area = window.screen()->availableGeometry();

  for (PopoverSide side : {PopoverSide::above, PopoverSide::below}) {
    QFrame* popover = QorTheme::raisedPopup(&window);
    popover->resize(360, std::min(420, area.height() - 40));
    QorTheme::placePopover(*popover, *button, side);
    EXPECT_TRUE(area.contains(popover->geometry()))
        << popover->geometry().x() << "," << popover->geometry().y();
    delete popover;
  }
}

}  // namespace
