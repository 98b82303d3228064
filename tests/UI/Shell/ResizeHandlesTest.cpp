#include "UI/Shell/ChatResizeHandle.h"
#include "UI/Shell/TimelineResizeHandle.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct ResizeHandlesTest : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  EditorUIState ui{defaults, ShortcutPreset::qor};
  QWidget window;

  void SetUp() override { window.resize(600, 700); }

  // Presses at `from`, moves by each step in turn (relative to `from`),
  // releases at the last point.
  static void drag(QWidget& handle, QPoint from, const QList<QPoint>& steps) {
    QTest::mousePress(&handle, Qt::LeftButton, {}, from);
    QPoint at = from;
    for (const QPoint& step : steps) {
      at = from + step;
      QTest::mouseMove(&handle, at);
    }
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, at);
  }
};

TEST_F(ResizeHandlesTest, ChatHandleFollowsThePointerWithinItsLimits) {
  auto* handle = new ChatResizeHandle(ui, &window);
  handle->setGeometry(320, 0, ChatResizeHandle::kHitWidth, 700);
  window.show();
  const QPoint grip(4, 300);
  const struct {
    const char* name;
    qreal from;
    QList<QPoint> steps;
    qreal expected;
  } cases[] = {
      {"right by 60", 320, {{30, 0}, {60, 3}}, 380},
      {"500 to the right stops at 520", 320, {{500, 0}}, 520},
      {"far to the left stops at 248", 320, {{-900, 0}}, 248},
      {"back within the drag: from the start width", 320, {{500, 0}, {-40, 0}}, 280},
      {"less than a point is no drag", 300, {{0, 0}}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.setChatWidth(c.from);
    drag(*handle, grip, c.steps);
    EXPECT_EQ(ui.chatWidth(), c.expected);
    EXPECT_FALSE(handle->startWidth().has_value());  // cleared at the drag's end
  }
}

TEST_F(ResizeHandlesTest, AMoveUnderAPointCapturesNoStartWidth) {
  auto* handle = new ChatResizeHandle(ui, &window);
  handle->setGeometry(320, 0, ChatResizeHandle::kHitWidth, 700);
  window.show();
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 300));
  QTest::mouseMove(handle, QPoint(4, 300));
  EXPECT_FALSE(handle->startWidth().has_value());
  QTest::mouseMove(handle, QPoint(6, 300));
  EXPECT_EQ(handle->startWidth(), 320);
  EXPECT_EQ(ui.chatWidth(), 322);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(6, 300));
}

TEST_F(ResizeHandlesTest, DoubleClickResetsTheChatButNotTheTimeline) {
  auto* chat = new ChatResizeHandle(ui, &window);
  chat->setGeometry(320, 0, ChatResizeHandle::kHitWidth, 700);
  auto* timeline = new TimelineResizeHandle(ui, &window);
  timeline->setGeometry(0, 400, 600, TimelineResizeHandle::kStripHeight);
  window.show();
  for (qreal width : {400.0, 250.0, 520.0}) {
    SCOPED_TRACE(width);
    ui.setChatWidth(width);
    QTest::mouseDClick(chat, Qt::LeftButton, {}, QPoint(4, 10));
    EXPECT_EQ(ui.chatWidth(), 320);
  }
  ui.setTimelinePanelHeight(300);
  QTest::mouseDClick(timeline, Qt::LeftButton, {}, QPoint(300, 6));
  EXPECT_EQ(ui.timelinePanelHeight(), 300);
  EXPECT_FALSE(ui.userSizedPanel);
}

TEST_F(ResizeHandlesTest, TimelineHandleGrowsUpwardWithinItsLimits) {
  auto* handle = new TimelineResizeHandle(ui, &window);
  handle->setGeometry(0, 400, 600, TimelineResizeHandle::kStripHeight);
  window.show();
  const QPoint grip(300, 6);
  const struct {
    const char* name;
    qreal from;
    QList<QPoint> steps;
    qreal expected;
  } cases[] = {
      {"up by 50 is taller", 196, {{0, -50}}, 246},
      {"down by more than the panel stops at 110", 196, {{0, 400}}, 110},
      {"far up stops at 620", 196, {{0, -900}}, 620},
      {"sideways only changes nothing", 250, {{40, 0}}, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.setTimelinePanelHeight(c.from);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    EXPECT_FALSE(ui.isResizingTimeline());
    for (const QPoint& step : c.steps) QTest::mouseMove(handle, grip + step);
    EXPECT_TRUE(ui.isResizingTimeline());  // exactly during the drag
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + c.steps.last());
    EXPECT_FALSE(ui.isResizingTimeline());
    EXPECT_EQ(ui.timelinePanelHeight(), c.expected);
  }
}

TEST_F(ResizeHandlesTest, OneTimelineDragMakesThePanelUserSizedForGood) {
  auto* handle = new TimelineResizeHandle(ui, &window);
  handle->setGeometry(0, 400, 600, TimelineResizeHandle::kStripHeight);
  window.show();
  EXPECT_FALSE(ui.userSizedPanel);
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(300, 6));
  QTest::mouseMove(handle, QPoint(300, 6));  // no travel: no drag
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(300, 6));
  EXPECT_FALSE(ui.userSizedPanel);

  drag(*handle, QPoint(300, 6), {{0, -20}});
  EXPECT_TRUE(ui.userSizedPanel);
  ui.canvasColumnHeight = 900;
  const qreal height = ui.timelinePanelHeight();
  ui.growTimelineIfNeeded(6, 6);  // no longer grows by itself
  EXPECT_EQ(ui.timelinePanelHeight(), height);
  EXPECT_TRUE(ui.userSizedPanel);
}

TEST_F(ResizeHandlesTest, HoverHoldsTheResizeCursorUnderEachOwner) {
  auto* chat = new ChatResizeHandle(ui, &window);
  chat->setGeometry(320, 0, ChatResizeHandle::kHitWidth, 700);
  auto* timeline = new TimelineResizeHandle(ui, &window);
  timeline->setGeometry(0, 400, 600, TimelineResizeHandle::kStripHeight);
  window.show();
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(chat, &enter);
  EXPECT_TRUE(chat->hovered());
  EXPECT_EQ(ui.cursors().current().shape, Qt::SizeHorCursor);
  QApplication::sendEvent(timeline, &enter);
  EXPECT_EQ(ui.cursors().current().shape, Qt::SizeVerCursor);
  QApplication::sendEvent(timeline, &leave);
  EXPECT_EQ(ui.cursors().current().shape, Qt::SizeHorCursor);
  QApplication::sendEvent(chat, &leave);
  EXPECT_FALSE(ui.cursors().owners().contains(ChatResizeHandle::kCursorOwner));
}

}  // namespace
