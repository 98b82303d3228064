#pragma once
// A pointer cursor as the editor's state names it: one of the toolkit's
// standard shapes, or a picture with its hot spot (the razor's blade). A
// plain value, so the engine can stack cursors without the window system;
// the interface layer turns it into a real cursor when it shows it.

#include <QImage>
#include <QPoint>
#include <Qt>

#include <utility>

struct EditorCursor {
  Qt::CursorShape shape = Qt::ArrowCursor;  // Qt::BitmapCursor for a picture
  QImage image;                             // null for a standard shape
  QPoint hotSpot;                           // in the picture's pixels

  EditorCursor() = default;
  // Implicit, so a standard shape reads as itself: set(Qt::SizeHorCursor, …).
  EditorCursor(Qt::CursorShape standard) : shape(standard) {}
  static EditorCursor fromImage(QImage picture, QPoint hotSpot) {
    EditorCursor c(Qt::BitmapCursor);
    c.image = std::move(picture);
    c.hotSpot = hotSpot;
    return c;
  }

  bool operator==(const EditorCursor& other) const {
    return shape == other.shape && hotSpot == other.hotSpot && image == other.image;
  }
};
