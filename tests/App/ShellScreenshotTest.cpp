// Pictures of the real main window, saved as
// <build>/tests/screenshots/main-window.png and main-window-edit-menu.png.
// Under Xvfb (scripts/screenshot.sh) they are grabs of the X screen; on the
// offscreen platform, of what Qt drew.

#include "App/QorVideoApp.h"
#include "UI/MainWindow.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

namespace {

QImage screenOrWindow(QWidget& window) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  return shot.toImage();
}

TEST(ShellScreenshot, ShowsTheDarkWindowAndItsEditMenu) {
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
  // The content area is the background colour.
  const QPoint middle =
      window.centralWidget()->mapTo(&window, window.centralWidget()->rect().center());
  EXPECT_EQ(window.grab().toImage().pixelColor(middle), QColor(0, 0, 0));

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

}  // namespace
