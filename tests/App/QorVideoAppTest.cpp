#include "App/QorVideoApp.h"
#include "UI/MainWindow.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStyle>
#include <gtest/gtest.h>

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
  EXPECT_EQ(window.windowTitle(), QStringLiteral("qor"));
}

}  // namespace
