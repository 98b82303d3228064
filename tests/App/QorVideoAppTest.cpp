#include "App/QorVideoApp.h"
#include "Engine/EditorState/CursorCoordinator.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/MainMenus.h"
#include "UI/MainWindow.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>
#include <QStyle>

namespace {

TEST(QorVideoApp, DataGoesToTheQorVideoFolders) {
  QorVideoApp::setIdentity();
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            TestSupport::sandboxRoot() + QStringLiteral("/data/qor-video"));
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
            TestSupport::sandboxRoot() + QStringLiteral("/config/qor-video"));
}

TEST(QorVideoApp, StartUpMakesTheWholeApplicationDarkAndBuildsOneWindow) {
  QorVideoApp app(*qApp);
  EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_GT(QApplication::palette().color(QPalette::ToolTipText).lightnessF(), 0.8);

  MainWindow& window = app.mainWindow();
  EXPECT_EQ(&app.mainWindow(), &window);
  // Titled after the open document and its modified mark; the window system
  // adds " — qor", the display name, which the title itself must not repeat.
  EXPECT_EQ(window.windowTitle(),
            MainWindow::titleFor(app.store().state().name, app.persistence().currentURL()));
  EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("[*]")));
  EXPECT_FALSE(window.windowTitle().contains(QStringLiteral("qor")));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("qor"));
}

TEST(QorVideoApp, WindowMenusActOnTheApplicationsStore) {
  QorVideoApp app(*qApp);
  const auto menus = app.mainWindow().findChildren<MainMenus*>();
  ASSERT_EQ(menus.size(), 1);

  app.store().mutate([](ProjectState& s) { s.name = QStringLiteral("changed"); });
  ASSERT_TRUE(menus.first()->undo()->isEnabled());
  menus.first()->undo()->trigger();
  EXPECT_NE(app.store().state().name, QStringLiteral("changed"));
}

TEST(QorVideoApp, TheEditorsCursorStackReachesTheScreen) {
  {
    QorVideoApp app(*qApp);
    app.mainWindow();
    CursorCoordinator& cursors = CursorCoordinator::shared();
    cursors.set(Qt::SizeHorCursor, QStringLiteral("grabber"));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    cursors.clear(QStringLiteral("grabber"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(CursorCoordinator::shared().display(), nullptr);
}

}  // namespace
