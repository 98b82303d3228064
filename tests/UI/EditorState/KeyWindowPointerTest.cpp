// The pointer the edge autoscroller reads: the global cursor position in the
// focused window's coordinates.

#include "UI/EditorState/KeyWindowPointer.h"

#include "Engine/EditorState/EdgeAutoscroller.h"
#include "Engine/EditorState/TimelineViewport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

TEST(KeyWindowPointer, NoneWithoutAFocusedWindow) {
  ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
  EXPECT_FALSE(KeyWindowPointer::read().has_value());
}

TEST(KeyWindowPointer, DrivesTheAutoscrollInTheFocusedWindowsCoordinates) {
  QWidget window;
  window.setGeometry(200, 100, 600, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
  const QPoint origin = window.windowHandle()->mapToGlobal(QPoint(0, 0));

  QCursor::setPos(origin + QPoint(486, 150));
  const std::optional<QPointF> pointer = KeyWindowPointer::read();
  ASSERT_TRUE(pointer);
  EXPECT_EQ(*pointer, QPointF(486, 150));

  // Lanes at (100, 50) in the window, 400 × 200: the pointer is 14 points
  // inside their right edge, so a tick scrolls 8 points towards the end.
  TimelineViewport viewport;
  viewport.globalFrame = QRectF(100, 50, 400, 200);
  viewport.viewportSize = QSizeF(400, 200);
  viewport.contentSize = QSizeF(4000, 2000);
  viewport.setHScroll(1000);
  EdgeAutoscroller scroller;
  scroller.setPointerSource(&KeyWindowPointer::read);
  scroller.begin(&viewport);
  scroller.tick();
  scroller.end();
  EXPECT_EQ(viewport.hScroll(), 1008);
}

}  // namespace
