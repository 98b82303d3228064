// The cursor stack of overlapping handles, and what it hands its display.

#include "Engine/EditorState/CursorCoordinator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every cursor the stack shows; none stands for "the widgets' own".
struct RecordingDisplay : CursorCoordinator::Display {
  std::vector<std::optional<EditorCursor>> shown;
  void show(const std::optional<EditorCursor>& top) override { shown.push_back(top); }
  Qt::CursorShape last() const {
    return shown.empty() || !shown.back() ? Qt::ArrowCursor : shown.back()->shape;
  }
};

TEST(CursorCoordinator, TheLatestOwnerStillHoldingACursorIsShown) {
  CursorCoordinator cursors;
  RecordingDisplay display;
  cursors.setDisplay(&display);
  const QString trim = QStringLiteral("trim"), fade = QStringLiteral("fade");

  cursors.set(Qt::SizeHorCursor, trim);
  cursors.set(Qt::CrossCursor, fade);
  EXPECT_EQ(display.last(), Qt::CrossCursor);

  // An owner already in the stack keeps its place when it sets again.
  cursors.set(Qt::SplitHCursor, trim);
  EXPECT_EQ(cursors.owners(), (QList<QString>{trim, fade}));
  EXPECT_EQ(display.last(), Qt::CrossCursor);

  cursors.clear(fade);
  EXPECT_EQ(display.last(), Qt::SplitHCursor);
  EXPECT_EQ(cursors.current(), EditorCursor(Qt::SplitHCursor));

  const size_t calls = display.shown.size();
  cursors.clear(QStringLiteral("never set"));  // ignored: the display is not called
  EXPECT_EQ(display.shown.size(), calls);

  cursors.clear(trim);
  EXPECT_TRUE(cursors.owners().isEmpty());
  EXPECT_EQ(cursors.current(), EditorCursor(Qt::ArrowCursor));
  ASSERT_FALSE(display.shown.empty());
  EXPECT_FALSE(display.shown.back().has_value());  // widgets' own cursors again

  cursors.clear(trim);  // nothing to clear twice
  EXPECT_EQ(display.shown.size(), calls + 1);
  cursors.setDisplay(nullptr);
}

TEST(CursorCoordinator, KeepsItsStateWithoutADisplayAndShowsItWhenOneAttaches) {
  CursorCoordinator cursors;
  const QImage blade(8, 16, QImage::Format_ARGB32_Premultiplied);
  const EditorCursor razor = EditorCursor::fromImage(blade, QPoint(4, 15));
  cursors.set(razor, QStringLiteral("razor"));
  EXPECT_EQ(cursors.current(), razor);

  RecordingDisplay display;
  cursors.setDisplay(&display);
  ASSERT_EQ(display.shown.size(), 1u);
  ASSERT_TRUE(display.shown[0]);
  EXPECT_EQ(display.shown[0]->shape, Qt::BitmapCursor);
  EXPECT_EQ(display.shown[0]->hotSpot, QPoint(4, 15));
  cursors.setDisplay(nullptr);

  CursorCoordinator empty;
  RecordingDisplay idle;
  empty.setDisplay(&idle);  // nothing held: nothing to show yet
  EXPECT_TRUE(idle.shown.empty());
  empty.setDisplay(nullptr);
}

}  // namespace
