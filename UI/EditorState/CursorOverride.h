#pragma once
// Puts the cursor stack's top cursor on screen as one Qt application
// override cursor: pushed when the first owner sets a cursor, changed while
// owners come and go, popped when the last owner clears. Overrides pushed by
// others before it stay below it, untouched.
//
// Attaches itself to the stack for its lifetime; on destruction it detaches
// and pops the override it still holds. Main thread only.

#include "Engine/EditorState/CursorCoordinator.h"

#include <QCursor>

class CursorOverride final : public CursorCoordinator::Display {
 public:
  explicit CursorOverride(CursorCoordinator& stack);
  ~CursorOverride() override;
  CursorOverride(const CursorOverride&) = delete;
  CursorOverride& operator=(const CursorOverride&) = delete;

  void show(const std::optional<EditorCursor>& top) override;

  // The window system's cursor for an editor cursor.
  static QCursor toQCursor(const EditorCursor& cursor);

 private:
  CursorCoordinator& stack_;
  bool pushed_ = false;
};
