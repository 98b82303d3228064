#include "Design/QorButton.h"

#include "Design/QorColors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTest>

namespace {

// A shown black window holding one button of each kind, driven with real
// pointer events.
struct QorButtonTest : ::testing::Test {
  QWidget window;
  QorButton* primary = new QorButton(QorButtonKind::primary, QStringLiteral("Export"), &window);
  QorButton* ghost = new QorButton(QorButtonKind::ghost, QStringLiteral("Cancel"), &window);
  QorButton* icon = new QorButton(QorButtonKind::icon, QStringLiteral("+"), &window);
  QorButton* stop = new QorButton(QorButtonKind::stop, QStringLiteral("■"), &window);

  void SetUp() override {
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::black);
    window.setPalette(p);
    window.setAutoFillBackground(true);
    int x = 10;
    for (QorButton* b : {primary, ghost, icon, stop}) {
      b->resize(b->sizeHint());
      b->move(x, 10);
      x += b->width() + 10;
    }
    window.resize(x, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  static void hover(QorButton* b) { QTest::mouseMove(b, b->rect().center()); }
  void leave() { QTest::mouseMove(&window, QPoint(window.width() - 2, 75)); }
  static bool settled(QorButton* b) {
    return TestSupport::waitUntil([b] { return b->shownLook() == b->targetLook(); });
  }
};

TEST_F(QorButtonTest, DisabledButtonsAreFadedAndNeverLitButTheStopButtonHasNoDisabledLook) {
  const struct {
    const char* name;
    QorButton* button;
    ButtonLook unlit;
  } cases[] = {
      {"primary", primary, QorPrimaryButtonStyle::look({false, false, false})},
      {"ghost", ghost, QorGhostButtonStyle::look({false, false, false})},
      {"icon", icon, QorIconButtonStyle::look({false, false, false})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.button->setEnabled(false);
    hover(c.button);
    EXPECT_TRUE(c.button->state().hovered);  // tracked while disabled too
    EXPECT_EQ(c.button->targetLook(), c.unlit);
    EXPECT_DOUBLE_EQ(c.button->targetLook().opacity, 0.4);
    leave();
  }

  stop->setEnabled(false);
  hover(stop);
  const ButtonLook lit = stop->targetLook();
  EXPECT_DOUBLE_EQ(lit.opacity, 1);
  EXPECT_DOUBLE_EQ(lit.scale, 1.04);
  EXPECT_NEAR(lit.fill.alphaF(), 0.2, 0.01);
}

TEST_F(QorButtonTest, PressingThePrimaryButtonShrinksAndFadesItEvenWhileHovered) {
  hover(primary);
  ASSERT_TRUE(settled(primary));
  EXPECT_DOUBLE_EQ(primary->shownLook().scale, 1.01);
  EXPECT_DOUBLE_EQ(primary->shownLook().shadowRadius, 10);

  QTest::mousePress(primary, Qt::LeftButton, {}, primary->rect().center());
  ASSERT_TRUE(settled(primary));
  EXPECT_DOUBLE_EQ(primary->shownLook().scale, 0.98);
  EXPECT_DOUBLE_EQ(primary->shownLook().opacity, 0.88);

  QTest::mouseRelease(primary, Qt::LeftButton, {}, primary->rect().center());
  ASSERT_TRUE(settled(primary));
  EXPECT_DOUBLE_EQ(primary->shownLook().scale, 1.01);
  EXPECT_DOUBLE_EQ(primary->shownLook().opacity, 1);

  leave();
  ASSERT_TRUE(settled(primary));
  EXPECT_DOUBLE_EQ(primary->shownLook().scale, 1);
}

TEST_F(QorButtonTest, GhostBorderKeepsItsWidthAndOnlyChangesColour) {
  EXPECT_DOUBLE_EQ(ghost->targetLook().borderWidth, 1);
  EXPECT_EQ(ghost->targetLook().border, QorColors::border);
  EXPECT_EQ(ghost->targetLook().foreground, QorColors::fg60);
  hover(ghost);
  ASSERT_TRUE(settled(ghost));
  EXPECT_DOUBLE_EQ(ghost->shownLook().borderWidth, 1);
  EXPECT_EQ(ghost->shownLook().border, QorColors::borderStrong);
  EXPECT_EQ(ghost->shownLook().fill, QorColors::bgSoft);
  EXPECT_EQ(ghost->shownLook().foreground, QorColors::fg);
}

TEST_F(QorButtonTest, PrimaryFillIsCreamAndDrawnAtFortyPercentWhenDisabled) {
  // A point inside the capsule, left of the label.
  const QRectF shape = primary->shapeRect();
  const QPoint inside(qRound(shape.left() + shape.height() / 2), qRound(shape.center().y()));
  const QColor enabled = primary->grab().toImage().pixelColor(inside);
  EXPECT_EQ(enabled, QorColors::cream);

  primary->setEnabled(false);
  ASSERT_TRUE(settled(primary));
  const QImage disabled = window.grab(primary->geometry()).toImage();
  const QColor faded = disabled.pixelColor(inside);
  EXPECT_NEAR(faded.red(), 0.4 * QorColors::cream.red(), 3);
  EXPECT_NEAR(faded.blue(), 0.4 * QorColors::cream.blue(), 3);
}

}  // namespace
