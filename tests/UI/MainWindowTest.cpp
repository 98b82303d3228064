#include "UI/MainWindow.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>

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

}  // namespace
