#include "UI/EditorState/CursorOverride.h"

#include <QGuiApplication>
#include <QPixmap>

CursorOverride::CursorOverride(CursorCoordinator& stack) : stack_(stack) {
  stack_.setDisplay(this);
}

CursorOverride::~CursorOverride() {
  if (stack_.display() == this) stack_.setDisplay(nullptr);
  if (pushed_) QGuiApplication::restoreOverrideCursor();
}

QCursor CursorOverride::toQCursor(const EditorCursor& cursor) {
  if (!cursor.image.isNull())
    return QCursor(QPixmap::fromImage(cursor.image), cursor.hotSpot.x(), cursor.hotSpot.y());
  // A picture cursor without its picture has nothing to show: the arrow.
  if (cursor.shape == Qt::BitmapCursor) return QCursor(Qt::ArrowCursor);
  return QCursor(cursor.shape);
}

void CursorOverride::show(const std::optional<EditorCursor>& top) {
  if (!top) {
    // The arrow: hand the pointer back to the widgets under it.
    if (pushed_) QGuiApplication::restoreOverrideCursor();
    pushed_ = false;
    return;
  }
  if (pushed_) {
    QGuiApplication::changeOverrideCursor(toQCursor(*top));
  } else {
    QGuiApplication::setOverrideCursor(toQCursor(*top));
    pushed_ = true;
  }
}
