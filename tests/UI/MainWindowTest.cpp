#include "UI/MainWindow.h"

#include "Platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A desktop with a light theme: the application palette is light.
class LightDesktop {
 public:
  LightDesktop() : saved_(QApplication::palette()) {
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    QApplication::setPalette(light);
  }
  ~LightDesktop() { QApplication::setPalette(saved_); }

 private:
  QPalette saved_;
};

TEST(MainWindow, IsTheQorWindowWithItsMinimumContentSize) {
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("qor"));
  EXPECT_EQ(window.objectName(), QStringLiteral("main"));

  window.show();
  window.resize(800, 500);  // smaller than allowed
  ASSERT_TRUE(TestSupport::waitUntil([&] { return window.isVisible(); }));
  const QSize content = window.centralWidget()->size();
  EXPECT_GE(content.width(), 1100);
  EXPECT_GE(content.height(), 700);
}

TEST(MainWindow, IsDarkOnALightDesktop) {
  LightDesktop desktop;
  MainWindow window;
  window.show();
  const QPalette p = window.centralWidget()->palette();
  EXPECT_TRUE(window.autoFillBackground());
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_EQ(p.color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_GT(p.color(QPalette::WindowText).lightnessF(), 0.8);
  EXPECT_LT(p.color(QPalette::Base).lightnessF(), 0.1);
  EXPECT_GT(p.color(QPalette::Text).lightnessF(), 0.8);

  // What is on screen is the dark background.
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0, 0, 0));
}

TEST(MainWindow, AFrameCountsWhenEnoughOfItIsOnAScreen) {
  const QList<QRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const struct {
    const char* name;
    QRect frame;
    bool onScreen;
  } cases[] = {
      {"inside the first screen", {100, 100, 1200, 800}, true},
      {"on the second screen", {2000, 50, 1100, 700}, true},
      {"across both", {1500, 100, 1200, 800}, true},
      {"a strip of 64 px at the right edge", {1920 + 1280 - 64, 100, 1200, 800}, true},
      {"63 px only", {1920 + 1280 - 63, 100, 1200, 800}, false},
      {"below every screen", {100, 1100, 1200, 800}, false},
      {"left of every screen", {-3000, 100, 1200, 800}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MainWindow::isOnScreen(c.frame, screens), c.onScreen);
  }
}

TEST(MainWindow, ClosingKeepsTheFrameAndTheNextWindowTakesIt) {
  QTemporaryDir root;
  UserDefaults defaults(root.filePath(QStringLiteral("defaults.conf")));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect chosen(area.left() + 40, area.top() + 30, 1150, 780);
  {
    MainWindow window;
    window.rememberFrameIn(defaults);
    EXPECT_FALSE(window.restoreFrame());  // nothing kept yet
    window.show();
    window.setGeometry(chosen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.close();
  }
  EXPECT_EQ(defaults.string(QStringLiteral("qor.window.frame")),
            QStringLiteral("%1,%2,1150,780").arg(chosen.x()).arg(chosen.y()));
  EXPECT_FALSE(defaults.boolValue(QStringLiteral("qor.window.maximized")));
  {
    MainWindow window;
    window.rememberFrameIn(defaults);
    EXPECT_TRUE(window.restoreFrame());
    EXPECT_EQ(window.geometry(), chosen);
    window.show();
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.close();
  }
  EXPECT_TRUE(defaults.boolValue(QStringLiteral("qor.window.maximized")));
  {
    MainWindow window;
    window.rememberFrameIn(defaults);
    window.restoreFrame();
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
  }
  for (const char* unusable : {"-9000,-9000,1150,780", "10,10,0,0", "10,10,x,700", ""}) {
    SCOPED_TRACE(unusable);
    defaults.setString(QStringLiteral("qor.window.frame"), QString::fromLatin1(unusable));
    defaults.setBool(QStringLiteral("qor.window.maximized"), false);
    MainWindow window;
    const QRect before = window.geometry();
    window.rememberFrameIn(defaults);
    EXPECT_FALSE(window.restoreFrame());
    EXPECT_EQ(window.geometry(), before);
  }
}

}  // namespace
