#include "UI/EditorState/KeyWindowPointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

namespace KeyWindowPointer {

std::optional<QPointF> read() {
  QWindow* window = QGuiApplication::focusWindow();
  if (!window) return std::nullopt;
  return QPointF(window->mapFromGlobal(QCursor::pos()));
}

}  // namespace KeyWindowPointer
