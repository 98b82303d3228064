// The cursor stack shown as the application's override cursor.

#include "UI/EditorState/CursorOverride.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPixmap>

namespace {

// The shape the application shows over its widgets; the arrow when no
// override is in force.
Qt::CursorShape shown() {
  const QCursor* override = QGuiApplication::overrideCursor();
  return override ? override->shape() : Qt::ArrowCursor;
}

TEST(CursorOverride, PushesWithTheFirstOwnerAndPopsWithTheLast) {
  CursorCoordinator cursors;
  CursorOverride display(cursors);
  const QString trim = QStringLiteral("trim"), fade = QStringLiteral("fade");

  cursors.set(Qt::SizeHorCursor, trim);
  cursors.set(Qt::CrossCursor, fade);
  EXPECT_EQ(shown(), Qt::CrossCursor);
  cursors.clear(fade);
  EXPECT_EQ(shown(), Qt::SizeHorCursor);
  cursors.clear(QStringLiteral("never set"));
  EXPECT_EQ(shown(), Qt::SizeHorCursor);

  cursors.clear(trim);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // widgets' own cursors again
  cursors.clear(trim);                                    // nothing to pop twice
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CursorOverride, LeavesOtherOverridesBelowItAlone) {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  {
    CursorCoordinator cursors;
    CursorOverride display(cursors);
    cursors.set(Qt::IBeamCursor, QStringLiteral("razor"));
    EXPECT_EQ(shown(), Qt::IBeamCursor);
    cursors.clear(QStringLiteral("razor"));
    EXPECT_EQ(shown(), Qt::WaitCursor);
  }
  EXPECT_EQ(shown(), Qt::WaitCursor);
  QGuiApplication::restoreOverrideCursor();
}

TEST(CursorOverride, GoingAwayDetachesAndPopsWhatItStillHolds) {
  CursorCoordinator cursors;
  {
    CursorOverride display(cursors);
    cursors.set(Qt::ClosedHandCursor, QStringLiteral("clipDrag"));
    EXPECT_EQ(shown(), Qt::ClosedHandCursor);
  }
  EXPECT_EQ(cursors.display(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  cursors.clear(QStringLiteral("clipDrag"));  // no display left to call

  // A display attached while a cursor is held shows it at once.
  cursors.set(Qt::SizeHorCursor, QStringLiteral("grabber"));
  {
    CursorOverride display(cursors);
    EXPECT_EQ(shown(), Qt::SizeHorCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CursorOverride, PictureCursorsKeepTheirHotSpot) {
  QImage blade(8, 16, QImage::Format_ARGB32_Premultiplied);
  blade.fill(Qt::white);
  const QCursor cursor = CursorOverride::toQCursor(EditorCursor::fromImage(blade, QPoint(4, 15)));
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(4, 15));
  EXPECT_EQ(cursor.pixmap().size(), QSize(8, 16));

  // A picture cursor that lost its picture falls back to the arrow.
  EXPECT_EQ(CursorOverride::toQCursor(EditorCursor(Qt::BitmapCursor)).shape(), Qt::ArrowCursor);
  EXPECT_EQ(CursorOverride::toQCursor(EditorCursor(Qt::SplitHCursor)).shape(), Qt::SplitHCursor);
}

}  // namespace
