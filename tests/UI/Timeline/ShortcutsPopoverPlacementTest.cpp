// The shortcut list of a maximised window opens inside the screen, whether
// its button sits at the bottom (where it lives) or at the top.

#include "UI/Timeline/ShortcutsPopover.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

TEST(ShortcutsPopoverPlacement, OpensInsideTheScreenOfAMaximisedWindow) {
  QWidget window;
  auto* button = new QWidget(&window);
  button->setFixedSize(24, 24);
  window.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect area = window.screen()->availableGeometry();

  const struct {
    const char* name;
    QPoint at;
  } cases[] = {{"button at the bottom right", {window.width() - 24, window.height() - 24}},
               {"button at the top left", {0, 0}},
               {"button at the bottom left", {0, window.height() - 24}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    button->move(c.at);
    ShortcutsPopover popover(&window);
    popover.open(ShortcutPreset::qor, *button);
    ASSERT_TRUE(popover.isVisible());
    const QRect shown = popover.geometry();
    EXPECT_GE(shown.left(), area.left());
    EXPECT_LE(shown.right(), area.right());
    EXPECT_TRUE(area.contains(shown.topLeft()));
    if (shown.height() <= area.height()) {
      EXPECT_LE(shown.bottom(), area.bottom());
    }
    popover.hide();
  }
}

}  // namespace
