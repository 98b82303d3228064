#include "Engine/EditorState/CursorCoordinator.h"

#include <QGuiApplication>

CursorCoordinator& CursorCoordinator::shared() {
  static CursorCoordinator instance;
  return instance;
}

void CursorCoordinator::set(const QCursor& cursor, const QString& owner) {
  if (!cursors_.contains(owner)) owners_.append(owner);
  cursors_.insert(owner, cursor);
  apply();
}

void CursorCoordinator::clear(const QString& owner) {
  if (!cursors_.remove(owner)) return;
  owners_.removeAll(owner);
  apply();
}

QCursor CursorCoordinator::current() const {
  if (!owners_.isEmpty())
    if (const auto it = cursors_.constFind(owners_.last()); it != cursors_.cend()) return *it;
  return QCursor(Qt::ArrowCursor);
}

void CursorCoordinator::apply() {
  if (owners_.isEmpty()) {
    // The arrow: hand the pointer back to the widgets under it.
    if (overridePushed_) QGuiApplication::restoreOverrideCursor();
    overridePushed_ = false;
    return;
  }
  if (overridePushed_) {
    QGuiApplication::changeOverrideCursor(current());
  } else {
    QGuiApplication::setOverrideCursor(current());
    overridePushed_ = true;
  }
}
