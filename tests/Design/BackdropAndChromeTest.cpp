#include "Design/FrostedBackdrop.h"
#include "Design/WindowChrome.h"

#include "Design/QorColors.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QMainWindow>

namespace {

// A black panel with a backdrop and one child drawn after it.
QImage drawnPanel(const QColor& tint, double opacity) {
  QWidget panel;
  QPalette p = panel.palette();
  p.setColor(QPalette::Window, Qt::black);
  panel.setPalette(p);
  panel.setAutoFillBackground(true);
  panel.resize(40, 40);
  new FrostedBackdrop(tint, opacity, &panel);
  return panel.grab().toImage();
}

TEST(FrostedBackdrop, DrawsTheDarkMaterialThenTheTintOverIt) {
  const QColor material =
      QorColors::over(VisualEffectBlur::fill(VisualEffectBlur::Material::hudWindow), Qt::black);
  const struct {
    const char* name;
    QColor tint;
    double opacity;
    QColor expected;
  } cases[] = {
      {"opacity 0 shows the bare material", Qt::white, 0, material},
      {"a tint at half opacity", Qt::white, 0.5,
       QorColors::over(QColor(255, 255, 255, 128), material)},
      {"a full black tint hides the material", Qt::black, 1, Qt::black},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QColor drawn = drawnPanel(c.tint, c.opacity).pixelColor(20, 20);
    EXPECT_NEAR(drawn.red(), c.expected.red(), 2);
    EXPECT_NEAR(drawn.green(), c.expected.green(), 2);
    EXPECT_NEAR(drawn.blue(), c.expected.blue(), 2);
  }
}

TEST(FrostedBackdrop, CoversItsParentBehindItsContentAndLetsClicksThrough) {
  QWidget panel;
  panel.resize(100, 60);
  auto* content = new QLabel(QStringLiteral("content"), &panel);
  auto* backdrop = new FrostedBackdrop(Qt::black, 0.3, &panel);
  panel.show();
  panel.resize(300, 200);
  EXPECT_EQ(backdrop->geometry(), panel.rect());
  EXPECT_EQ(panel.children().indexOf(backdrop), 0);  // below the content
  EXPECT_EQ(panel.childAt(5, 5), content);
  EXPECT_EQ(panel.childAt(250, 150), nullptr);  // pointer events pass through
}

TEST(WindowChrome, ConfiguresEachWindowItMovesIntoAndNothingWithoutOne) {
  ChromeView chrome;  // no window
  EXPECT_EQ(chrome.configuredWindow(), nullptr);

  QMainWindow first;
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  first.setCentralWidget(content);
  chrome.setParent(content);
  EXPECT_EQ(chrome.configuredWindow(), &first);
  EXPECT_TRUE(first.autoFillBackground());
  EXPECT_EQ(first.palette().color(QPalette::Window), QorColors::bg);
  EXPECT_FALSE(content->autoFillBackground());  // the window's fill shows through

  QWidget second;
  chrome.setParent(&second);
  EXPECT_EQ(chrome.configuredWindow(), &second);
  EXPECT_TRUE(second.autoFillBackground());

  // Moved out of every window: the last window keeps its configuration.
  chrome.setParent(nullptr);
  EXPECT_EQ(chrome.configuredWindow(), &second);
}

}  // namespace
