// The cursor stack of overlapping handles, applied as the application's
// override cursor.

#include "Engine/EditorState/CursorCoordinator.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

namespace {

// The shape the application shows over its widgets; the arrow when no
// override is in force.
Qt::CursorShape shown() {
  const QCursor* override = QGuiApplication::overrideCursor();
  return override ? override->shape() : Qt::ArrowCursor;
}

TEST(CursorCoordinator, TheLatestOwnerStillHoldingACursorIsShown) {
  CursorCoordinator cursors;
  const QString trim = QStringLiteral("trim"), fade = QStringLiteral("fade");

  cursors.set(QCursor(Qt::SizeHorCursor), trim);
  cursors.set(QCursor(Qt::CrossCursor), fade);
  EXPECT_EQ(shown(), Qt::CrossCursor);

  // An owner already in the stack keeps its place when it sets again.
  cursors.set(QCursor(Qt::SplitHCursor), trim);
  EXPECT_EQ(cursors.owners(), (QList<QString>{trim, fade}));
  EXPECT_EQ(shown(), Qt::CrossCursor);

  cursors.clear(fade);
  EXPECT_EQ(shown(), Qt::SplitHCursor);
  EXPECT_EQ(cursors.current().shape(), Qt::SplitHCursor);

  cursors.clear(QStringLiteral("never set"));  // ignored
  EXPECT_EQ(shown(), Qt::SplitHCursor);

  cursors.clear(trim);
  EXPECT_TRUE(cursors.owners().isEmpty());
  EXPECT_EQ(cursors.current().shape(), Qt::ArrowCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // widgets' own cursors again

  cursors.clear(trim);  // nothing to pop twice
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CursorCoordinator, LeavesOtherOverridesBelowItAlone) {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  {
    CursorCoordinator cursors;
    cursors.set(QCursor(Qt::IBeamCursor), QStringLiteral("razor"));
    EXPECT_EQ(shown(), Qt::IBeamCursor);
    cursors.clear(QStringLiteral("razor"));
  }
  EXPECT_EQ(shown(), Qt::WaitCursor);
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace
