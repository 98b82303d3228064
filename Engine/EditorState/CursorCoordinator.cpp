#include "Engine/EditorState/CursorCoordinator.h"

CursorCoordinator& CursorCoordinator::shared() {
  static CursorCoordinator instance;
  return instance;
}

void CursorCoordinator::set(const EditorCursor& cursor, const QString& owner) {
  if (!cursors_.contains(owner)) owners_.append(owner);
  cursors_.insert(owner, cursor);
  apply();
}

void CursorCoordinator::clear(const QString& owner) {
  if (!cursors_.remove(owner)) return;
  owners_.removeAll(owner);
  apply();
}

EditorCursor CursorCoordinator::current() const {
  if (!owners_.isEmpty())
    if (const auto it = cursors_.constFind(owners_.last()); it != cursors_.cend()) return *it;
  return EditorCursor(Qt::ArrowCursor);
}

void CursorCoordinator::setDisplay(Display* display) {
  display_ = display;
  if (display_ && !owners_.isEmpty()) apply();
}

void CursorCoordinator::apply() {
  if (!display_) return;
  display_->show(owners_.isEmpty() ? std::nullopt : std::optional(current()));
}
