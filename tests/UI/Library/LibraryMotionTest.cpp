// The library's eased looks, read from the test's clock: a tile's hover
// (border and title, 0.12 s ease-out) repaints that tile alone, and the
// search field's focus look eases out over 0.12 s.

#include "Design/Motion.h"
#include "support/AnimationClock.h"
#include "support/PaintAreas.h"
#include "support/TestSupport.h"
#include "UI/Library/LibraryGrid.h"
#include "UI/Library/LibrarySearchField.h"
#include "UI/Library/LibraryThumbs.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LibraryMotion, ATilesHoverEasesInTheTileAlone) {
  QImage picture(32, 18, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  LibraryThumbs thumbs([picture](QString, double, bool) { return std::optional(picture); });
  LibraryGrid grid(thumbs);
  grid.resize(520, 400);
  QList<LibraryTile> tiles;
  for (int i = 0; i < 6; ++i) {
    LibraryTile tile;
    tile.title = QStringLiteral("clip %1").arg(i);
    tile.url = QUrl::fromLocalFile(QStringLiteral("/m/clip%1.mov").arg(i));
    tile.isImage = true;
    tiles.append(tile);
  }
  grid.setTiles(tiles);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // The pictures arrive (each arrival repaints the grid).
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return thumbs.picture(tiles[0].url, 0, true).has_value(); }));
  QCoreApplication::processEvents();
  AnimationClock clock;
  PaintAreas paints(grid.viewport());
  const QRect tile = grid.viewportRect(1);
  QTest::mouseMove(grid.viewport(), tile.center());
  ASSERT_EQ(grid.hovered(), 1);
  QCoreApplication::processEvents();
  paints.reset();  // what the pointer's arrival repaints is not the ease's
  const MotionCurve curve = MotionCurve::easeOut();
  const struct {
    int ms;
    double shown;
  } moments[] = {{0, 0}, {60, curve.at(0.06, 0.12)}, {120, 1}};
  for (const auto& m : moments) {
    clock.advanceTo(m.ms);
    QCoreApplication::processEvents();
    EXPECT_NEAR(grid.hoverShown(1), m.shown, 0.01) << m.ms;
  }
  EXPECT_GT(paints.paints, 0);
  EXPECT_GT(paints.within(tile), 0) << "none of " << paints.paints << " paints kept to the tile";
  // Onto the next tile: the first eases out as the next eases in.
  QTest::mouseMove(grid.viewport(), grid.viewportRect(2).center());
  clock.advance(60);
  EXPECT_NEAR(grid.hoverShown(1), 1 - curve.at(0.06, 0.12), 0.01);
  EXPECT_NEAR(grid.hoverShown(2), curve.at(0.06, 0.12), 0.01);
  clock.advance(60);
  EXPECT_DOUBLE_EQ(grid.hoverShown(1), 0);
  EXPECT_DOUBLE_EQ(grid.hoverShown(2), 1);
}

TEST(LibraryMotion, TheSearchFieldsFocusEasesOut) {
  QWidget window;
  auto* field = new LibrarySearchField(&window);
  auto* other = new QLineEdit(&window);
  field->setGeometry(0, 0, 300, 36);
  other->setGeometry(0, 50, 300, 30);
  window.resize(320, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  other->setFocus();
  QCoreApplication::processEvents();
  AnimationClock clock;
  const MotionCurve curve = MotionCurve::easeOut();
  QTest::mouseClick(field->edit(), Qt::LeftButton);
  ASSERT_TRUE(field->edit()->hasFocus());
  EXPECT_DOUBLE_EQ(field->focusShown(), 0);
  clock.advance(60);
  EXPECT_NEAR(field->focusShown(), curve.at(0.06, 0.12), 0.01);
  clock.advance(60);
  EXPECT_DOUBLE_EQ(field->focusShown(), 1);
  QTest::mouseClick(other, Qt::LeftButton);
  clock.advance(60);
  EXPECT_NEAR(field->focusShown(), 1 - curve.at(0.06, 0.12), 0.01);
  clock.advance(60);
  EXPECT_DOUBLE_EQ(field->focusShown(), 0);
}

}  // namespace
