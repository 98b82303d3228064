#include "UI/Shell/CanvasColumn.h"

#include "Design/QorButton.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Common/LabeledButton.h"
#include "UI/Shell/EditorView.h"
#include "UI/Shell/TimelineResizeHandle.h"

#include "ShellFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

TEST(CanvasColumnRules, LibraryWidthStaysBetween380And560) {
  const struct {
    qreal workArea;
    qreal expected;
  } cases[] = {{700, 380}, {904, 380}, {1000, 420}, {1333, 559.86}, {2000, 560}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workArea);
    EXPECT_NEAR(CanvasColumn::libraryWidth(c.workArea), c.expected, 1e-9);
  }
}

// Below its designed 380 points the library gives way to keep the preview
// 300 points wide, down to 280 points of its own.
TEST(CanvasColumnRules, TheLibraryGivesWayToThePreviewInANarrowColumn) {
  const struct {
    qreal workArea;
    qreal library;
  } cases[] = {{696, 380}, {680, 364}, {600, 284}, {596, 280}, {468, 280}, {200, 280}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workArea);
    EXPECT_NEAR(CanvasColumn::libraryWidth(c.workArea), c.library, 1e-9);
  }
  // What the editor leaves the column before the chat gives way: the
  // margins and the preview, and the smallest library with its gap.
  EXPECT_EQ(CanvasColumn::usableWidth(0), 48 + 300);
  EXPECT_EQ(CanvasColumn::usableWidth(1), 48 + 300 + 280 + 16);
  EXPECT_EQ(CanvasColumn::usableWidth(0.5), 48 + 300 + 148);
}

TEST(CanvasColumnRules, LibraryGrowsFromItsButton) {
  const QRectF work(300, 80, 900, 500);
  const struct {
    const char* name;
    QRectF button;
    QRectF work;
    QPointF expected;
  } cases[] = {
      {"no frame reported yet", QRectF(), work, {0, 0}},
      {"no height", QRectF(320, 20, 80, 28), QRectF(300, 80, 900, 0), {0, 0}},
      {"button above the work area", QRectF(320, 20, 80, 28), work, {60.0 / 420, -46.0 / 500}},
      {"far above clamps", QRectF(320, -400, 80, 28), work, {60.0 / 420, -0.2}},
      {"far right clamps", QRectF(1200, 600, 80, 28), work, {1.2, 534.0 / 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF anchor = CanvasColumn::libraryAnchor(c.button, c.work, 420);
    EXPECT_NEAR(anchor.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(anchor.y(), c.expected.y(), 1e-9);
  }
}

struct CanvasColumnTest : ShellFixture {
  CanvasColumn* column = nullptr;

  void SetUp() override {
    ShellFixture::SetUp();
    defaults.setBool(RootView::kOnboardedKey, true);
    show();
    ui->setHasEnteredEditor(true);
    column = view->editor()->canvas();
  }

  QList<QWidget*> headerItemsInOrder() {
    QList<QWidget*> items;
    for (QWidget* w : column->header()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible()) items << w;
    std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return items;
  }
};

TEST_F(CanvasColumnTest, HeaderStartsWithHomeAndChatOnlyWhileTheChatIsCollapsed) {
  column->libraryButtonSlot()->setContent(new QLabel(QStringLiteral("Library")));
  const struct {
    const char* name;
    bool collapsed;
    int inset;
  } cases[] = {{"chat shown", false, 24}, {"chat collapsed", true, 84}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setIsChatCollapsed(c.collapsed);
    TestSupport::pump(20);
    const QList<QWidget*> items = headerItemsInOrder();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.first()->x(), c.inset);
    if (c.collapsed) {
      EXPECT_EQ(items.at(0), column->homeButton());
      EXPECT_EQ(items.at(1), column->chatButton());
      EXPECT_EQ(items.at(2), column->libraryButtonSlot());
    } else {
      EXPECT_EQ(items.at(0), column->libraryButtonSlot());
      EXPECT_EQ(items.at(1), column->importButton());
    }
  }
  QTest::mouseClick(column->chatButton(), Qt::LeftButton);
  EXPECT_FALSE(ui->isChatCollapsed());
}

TEST_F(CanvasColumnTest, LibraryPanelTakesTheWidthRule) {
  auto* panel = new QWidget;
  column->librarySlot()->setContent(panel);
  EXPECT_FALSE(column->librarySlot()->isVisible());
  ui->setIsLibraryOpen(true);
  TestSupport::pump(20);
  ASSERT_TRUE(column->librarySlot()->isVisible());
  const qreal workArea = column->width() - 48;
  EXPECT_EQ(column->librarySlot()->width(), std::lround(CanvasColumn::libraryWidth(workArea)));
  EXPECT_EQ(column->previewSlot()->x(), column->librarySlot()->geometry().right() + 1 + 16);
}

TEST_F(CanvasColumnTest, ExpandedPreviewStandsAloneAndComesBackWithTheLibrary) {
  ui->setIsLibraryOpen(true);
  ui->setIsPreviewExpanded(true);
  TestSupport::pump(20);
  EXPECT_FALSE(column->header()->isVisible());
  EXPECT_FALSE(column->timelineSlot()->isVisible());
  EXPECT_FALSE(column->timelineHandle()->isVisible());
  EXPECT_FALSE(column->librarySlot()->isVisible());
  EXPECT_EQ(column->previewSlot()->geometry(), column->rect().adjusted(12, 12, -12, -12));

  ui->setIsPreviewExpanded(false);
  TestSupport::pump(20);
  EXPECT_TRUE(column->header()->isVisible());
  EXPECT_TRUE(column->timelineSlot()->isVisible());
  EXPECT_TRUE(column->librarySlot()->isVisible());
}

TEST_F(CanvasColumnTest, TimelinePanelFollowsItsHeightAndTheColumnReportsItsOwn) {
  ui->setTimelinePanelHeight(240);
  TestSupport::pump(20);
  EXPECT_EQ(column->timelineSlot()->height(), 240);
  EXPECT_EQ(ui->canvasColumnHeight, column->height());
  // 18 points below the panel.
  EXPECT_EQ(column->timelineSlot()->mapTo(column, QPoint(0, 240)).y(), column->height() - 18);
}

TEST_F(CanvasColumnTest, HeaderButtonsRaiseTheirFlags) {
  QTest::mouseClick(column->settingsButton(), Qt::LeftButton);
  // No settings sheet in this build: the flag drops straight back.
  EXPECT_FALSE(ui->isShowingSettings());

  ui->setIsChatCollapsed(true);
  QTest::mouseClick(column->homeButton(), Qt::LeftButton);
  EXPECT_TRUE(ui->isShowingProjects());
}

// Ctrl+Shift+K cuts every layer: the sounds button neither claims nor takes
// it but names Ctrl+Shift+M, which asks for the browser; without a sound
// browser its click says so in a notice.
TEST_F(CanvasColumnTest, TheSoundsButtonNamesItsChordAndSaysTheBrowserIsMissing) {
  QorButton* sounds = column->soundsButton();
  EXPECT_EQ(sounds->toolTip(), QStringLiteral("Sound you've made (Ctrl+Shift+M)"));
  EXPECT_TRUE(sounds->shortcut().isEmpty());
  QSignalSpy requests(column, &CanvasColumn::soundsRequested);
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  TestSupport::pump(300);
  EXPECT_EQ(requests.count(), 0);
  EXPECT_FALSE(ui->importNotice().has_value());
  QTest::keyClick(view.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(requests.count(), 1);
  ui->setImportNotice(std::nullopt);

  QTest::mouseClick(sounds, Qt::LeftButton);
  EXPECT_EQ(requests.count(), 2);
  EXPECT_FALSE(view->isSoundsPresented());
  EXPECT_EQ(ui->importNotice(), std::optional(RootView::kNoSoundBrowser));
  ASSERT_NE(view->notice(), nullptr);
  EXPECT_TRUE(view->notice()->isVisible());
  EXPECT_EQ(view->notice()->text(), RootView::kNoSoundBrowser);
}

TEST_F(CanvasColumnTest, AClickOnTheColumnEndsTypingElsewhere) {
  auto* composer = new QLineEdit;
  view->editor()->chatSlot()->setContent(composer);
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  composer->setFocus();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return composer->hasFocus(); }));
  QSignalSpy imports(column, &CanvasColumn::importRequested);
  QTest::mouseClick(column->importButton(), Qt::LeftButton);
  EXPECT_FALSE(composer->hasFocus());
  EXPECT_EQ(imports.count(), 1);  // the click still reached the button
}

}  // namespace
