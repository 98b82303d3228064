// Pictures of the real main window, saved in <build>/tests/screenshots/:
// main-window.png (a launch with fresh settings: the projects home) and
// main-window-edit-menu.png, then the empty editor
// (editor-empty.png), the editor with an import notice (editor-notice.png)
// and with the save-failure banner (editor-save-failure.png).
// Under Xvfb (scripts/screenshot.sh) they are grabs of the X screen; on the
// offscreen platform, of what Qt drew.

#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/FileWrites.h"
#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/ImportNotice.h"
#include "UI/MainWindow.h"
#include "UI/Shell/RootView.h"
#include "UI/Shell/SaveFailureBanner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <cerrno>

namespace {

QImage screenOrWindow(QWidget& window) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  return shot.toImage();
}

TEST(ShellScreenshot, ShowsTheDarkWindowAndItsEditMenu) {
  // Fresh settings: no project to reopen (earlier tests in this process may
  // have left one).
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
  QFile::remove(QDir(AppPaths::dataRoot()).filePath(QStringLiteral("autosave.qor")));
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.move(0, 0);
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));

  const QImage plain = screenOrWindow(window);
  ASSERT_FALSE(plain.isNull());
  EXPECT_TRUE(plain.save(folder + QStringLiteral("/main-window.png")));
  // Fresh settings open on the projects home, on the background colour.
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->screen(), RootView::Screen::projectsHome);
  ASSERT_NE(root->projectsHomeSlot()->content(), nullptr);
  EXPECT_TRUE(root->projectsHomeSlot()->content()->isVisible());
  const QPoint corner = window.centralWidget()->mapTo(&window, QPoint(8, root->height() - 8));
  EXPECT_EQ(window.grab().toImage().pixelColor(corner), QColor(0, 0, 0));

  QMenu* edit = nullptr;
  for (QAction* item : window.menuBar()->actions())
    if (item->text() == QStringLiteral("Edit")) edit = item->menu();
  ASSERT_NE(edit, nullptr);
  const QRect title = window.menuBar()->actionGeometry(edit->menuAction());
  edit->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
  QTest::qWait(100);
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/main-window-edit-menu.png")));
  // The menu is dark too.
  EXPECT_LT(edit->grab().toImage().pixelColor(4, edit->height() / 2).lightnessF(), 0.2);
  edit->hide();
}

TEST(ShellScreenshot, ShowsTheEditorWithANoticeAndTheSaveFailureBanner) {
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.move(0, 0);
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);

  app.uiState()->setHasEnteredEditor(true);
  ASSERT_EQ(root->screen(), RootView::Screen::editor);
  QTest::qWait(100);
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/editor-empty.png")));

  app.uiState()->setImportNotice(QStringLiteral("Night Blue applied to the selected clip"));
  QTest::qWait(400);  // past the fade-in
  ASSERT_NE(root->notice(), nullptr);
  EXPECT_TRUE(root->notice()->isVisible());
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/editor-notice.png")));
  app.uiState()->setImportNotice(std::nullopt);

  FileWrites::setFaultHook([](const QString&) -> std::optional<DiskGuard::SystemError> {
    return DiskGuard::SystemError{ENOSPC, "No space left on device"};
  });
  app.persistence().autosave(true);
  FileWrites::setFaultHook({});
  ASSERT_TRUE(root->banner()->isVisible());
  QTest::qWait(100);
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/editor-save-failure.png")));
}

}  // namespace
