// File › Quit (Ctrl+Q) in the real window closes it, and the next launch
// opens the window with the size and place it had.

#include "App/QorVideoApp.h"
#include "Platform/UserDefaults.h"
#include "UI/MainMenus.h"
#include "UI/MainWindow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

namespace {

TEST(WindowFrameWiring, CtrlQQuitsAndTheNextLaunchRestoresTheFrame) {
  UserDefaults::standard().remove(QStringLiteral("qor.window.frame"));
  UserDefaults::standard().remove(QStringLiteral("qor.window.maximized"));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect chosen(area.left() + 30, area.top() + 20, 1180, 760);
  {
    QorVideoApp app(*qApp);
    MainWindow& window = app.mainWindow();
    window.show();
    window.setGeometry(chosen);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
  }
  EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("qor.window.frame")),
            QStringLiteral("%1,%2,1180,760").arg(chosen.x()).arg(chosen.y()));
  {
    QorVideoApp app(*qApp);
    MainWindow& window = app.mainWindow();
    EXPECT_EQ(window.geometry().size(), chosen.size());
    EXPECT_EQ(window.geometry().topLeft(), chosen.topLeft());
  }
  // A frame left on a screen that is gone: the default placement.
  UserDefaults::standard().setString(QStringLiteral("qor.window.frame"),
                                     QStringLiteral("-9000,-9000,1180,760"));
  {
    QorVideoApp app(*qApp);
    MainWindow& window = app.mainWindow();
    EXPECT_NE(window.geometry().topLeft(), QPoint(-9000, -9000));
  }
  UserDefaults::standard().remove(QStringLiteral("qor.window.frame"));
}

}  // namespace
