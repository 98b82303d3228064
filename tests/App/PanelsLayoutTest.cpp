// The real window at 1100 x 721 and 1300 x 820 with the library and the
// inspector open: the canvas stays usable (the library, then the chat, give
// way first) and the import notice keeps clear of the library's footer;
// the timeline's shortcuts help opens inside the window. Under Xvfb the
// window is saved as <build>/tests/screenshots/panels-<width>.png,
// panels-notice-1300.png and panels-shortcuts-1100.png.

#include "AppInEditor.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/ChatResizeHandle.h"
#include "UI/Timeline/ShortcutsPopover.h"
#include "UI/Timeline/TimelineStripView.h"
#include "UI/Timeline/TimelineToolbar.h"

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScreen>

namespace {

const QSize kSizes[] = {{1100, 721}, {1300, 820}};

QRect globalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

std::string text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .toStdString();
}

struct PanelsLayout : ::testing::Test {
  // Past the first-run introduction, which would cover the window.
  const bool onboarded = [] {
    UserDefaults::standard().setBool(RootView::kOnboardedKey, true);
    return true;
  }();
  AppInEditor fixture;

  RootView& root() { return *qobject_cast<RootView*>(fixture.window().centralWidget()); }
  CanvasColumn& canvas() { return *fixture.editor().canvas(); }

  // The window at `size` with the chat at its usual width, a clip selected
  // (the inspector in) and the library open, settled.
  ::testing::AssertionResult openBoth(QSize size) {
    if (auto shown = fixture.show(size, true); !shown) return shown;
    EditorUIState& ui = *fixture.app.uiState();
    ui.setIsChatCollapsed(false);
    ui.setChatWidth(320);
    fixture.loadOneClip(true);
    ui.setIsLibraryOpen(true);
    const bool settled = TestSupport::waitUntil([&] {
      return fixture.editor().inspectorPresence() == 1 && canvas().libraryShown() == 1 &&
             canvas().librarySlot()->content() != nullptr;
    });
    TestSupport::pump(100);
    if (!settled) return ::testing::AssertionFailure() << "the panels never came in";
    return ::testing::AssertionSuccess();
  }

  void saveShot(const QString& name) {
    QApplication::processEvents();
    QPixmap shot = fixture.window().screen()->grabWindow(0);
    if (shot.isNull()) shot = fixture.window().grab();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    shot.save(folder + u'/' + name);
  }
};

TEST_F(PanelsLayout, TheCanvasStaysUsableBesideTheLibraryAndTheInspector) {
  for (const QSize size : kSizes) {
    SCOPED_TRACE(text(QRect(QPoint(), size)));
    ASSERT_TRUE(openBoth(size));
    const QWidget* preview = canvas().previewSlot();
    const int library = canvas().librarySlot()->width();
    const int chat = fixture.editor().chatSlot()->width();
    // Either the preview keeps its width, or both panels have given all
    // they may.
    if (preview->width() < CanvasColumn::kMinPreviewWidth) {
      EXPECT_EQ(library, CanvasColumn::kMinLibraryWidth);
      EXPECT_EQ(chat, int(ChatResizeHandle::kMinWidth));
    }
    EXPECT_GE(preview->width(), 240) << "the canvas is " << text(globalRect(preview));
    EXPECT_GE(preview->height(), 135);
    // The chat's chosen width is the user's: only its layout gave way.
    EXPECT_EQ(fixture.app.uiState()->chatWidth(), 320);
    // Nothing overlaps: chat, canvas column, inspector side by side.
    const QRect inspector = globalRect(fixture.editor().inspectorSlot());
    EXPECT_LE(globalRect(fixture.editor().chatSlot()).right(), globalRect(&canvas()).left());
    EXPECT_LE(globalRect(&canvas()).right(), inspector.left());
    EXPECT_EQ(inspector.right(), globalRect(&root()).right());
    saveShot(QStringLiteral("panels-%1.png").arg(size.width()));
    fixture.app.uiState()->setIsLibraryOpen(false);
    fixture.app.uiState()->deselectAll();
  }
}

TEST_F(PanelsLayout, TheImportNoticeKeepsClearOfTheLibrarysFooter) {
  for (const QSize size : kSizes) {
    SCOPED_TRACE(text(QRect(QPoint(), size)));
    ASSERT_TRUE(openBoth(size));
    auto* footer = canvas().librarySlot()->findChild<QWidget*>(QStringLiteral("libraryFooter"));
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(footer->isVisible());
    for (const QString& message :
         {QStringLiteral("3 files imported"),
          QStringLiteral("Imported 3 files. Couldn't import clip.mp4: none of its pictures "
                         "decode.")}) {
      SCOPED_TRACE(message.toStdString());
      fixture.app.uiState()->setImportNotice(message);
      TestSupport::pump(30);
      ImportNotice* notice = root().notice();
      ASSERT_NE(notice, nullptr);
      const QRect c = notice->capsuleRect();
      const QRect capsule(notice->mapToGlobal(c.topLeft()), c.size());
      EXPECT_FALSE(capsule.intersects(globalRect(footer)))
          << text(capsule) << " covers the footer at " << text(globalRect(footer));
      EXPECT_TRUE(globalRect(&canvas()).contains(capsule)) << text(capsule);
      if (size == kSizes[1] && message.size() > 40)
        saveShot(QStringLiteral("panels-notice-1300.png"));
      fixture.app.uiState()->setImportNotice(std::nullopt);
      TestSupport::pump(30);
    }
    // Closing the library lets the notice down to the work area's foot again.
    fixture.app.uiState()->setIsLibraryOpen(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return canvas().libraryShown() == 0; }));
    fixture.app.uiState()->setImportNotice(QStringLiteral("3 files imported"));
    TestSupport::pump(30);
    ASSERT_NE(root().notice(), nullptr);
    const QRect placed = root().notice()->capsuleRect().translated(root().notice()->pos());
    const QWidget* area = canvas().workArea();
    EXPECT_EQ(area->mapTo(&root(), QPoint(0, area->height())).y() - (placed.bottom() + 1),
              RootView::kNoticeGap);
    fixture.app.uiState()->setImportNotice(std::nullopt);
    fixture.app.uiState()->deselectAll();
    TestSupport::pump(30);
  }
}

TEST_F(PanelsLayout, TheShortcutsHelpOpensInsideTheWindow) {
  for (const QSize size : kSizes) {
    SCOPED_TRACE(text(QRect(QPoint(), size)));
    ASSERT_TRUE(fixture.show(size, true));
    fixture.loadOneClip();
    TestSupport::pump(TimelineStripView::kRefitDelayMs + 100);
    auto& strip = *qobject_cast<TimelineStripView*>(canvas().timelineSlot()->content());
    auto* button = strip.toolbar().findChild<QAbstractButton*>(QStringLiteral("shortcutsButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ShortcutsPopover& popover = strip.toolbar().shortcutsPopover();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return popover.isVisible(); }));
    const QRect shown = popover.geometry();  // a popup: global
    const QRect window = globalRect(&fixture.window());
    EXPECT_TRUE(window.contains(shown)) << text(shown) << " leaves the window " << text(window);
    // Every row is there and inside it, whatever the columns.
    const QList<QLabel*> keys = popover.findChildren<QLabel*>(QStringLiteral("keys"));
    EXPECT_EQ(keys.size(), popover.shownRows().size());
    for (const QLabel* k : keys) {
      ASSERT_TRUE(k->isVisible());
      EXPECT_TRUE(shown.contains(globalRect(k))) << k->text().toStdString();
    }
    if (size == kSizes[0]) saveShot(QStringLiteral("panels-shortcuts-1100.png"));
    popover.hide();
  }
}

// With the inspector (and the library) open the help stays clear of the
// chat column left of the canvas.
TEST_F(PanelsLayout, TheShortcutsHelpKeepsClearOfTheChat) {
  for (const QSize size : kSizes) {
    SCOPED_TRACE(text(QRect(QPoint(), size)));
    ASSERT_TRUE(openBoth(size));
    TestSupport::pump(TimelineStripView::kRefitDelayMs + 100);
    auto& strip = *qobject_cast<TimelineStripView*>(canvas().timelineSlot()->content());
    auto* button = strip.toolbar().findChild<QAbstractButton*>(QStringLiteral("shortcutsButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ShortcutsPopover& popover = strip.toolbar().shortcutsPopover();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return popover.isVisible(); }));
    const QRect shown = popover.geometry();
    const QRect chat = globalRect(fixture.editor().chatSlot());
    EXPECT_GT(shown.left(), chat.right()) << text(shown) << " covers the chat " << text(chat);
    EXPECT_TRUE(globalRect(&fixture.window()).contains(shown)) << text(shown);
    for (const QLabel* k : popover.findChildren<QLabel*>(QStringLiteral("keys")))
      EXPECT_TRUE(shown.contains(globalRect(k))) << k->text().toStdString();
    if (size == kSizes[0]) saveShot(QStringLiteral("panels-shortcuts-inspector-1100.png"));
    popover.hide();
  }
}

}  // namespace
