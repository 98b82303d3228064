#pragma once
// A stack of cursors for overlapping handles: each owner (a handle, a drag)
// sets its cursor under its own key and clears it when done; the cursor of
// the most recent owner still holding one is shown, and clearing it reveals
// the one below. With no owners the widgets' own cursors (the arrow by
// default) show again.
//
// The stack is state only. What puts its cursor on screen is a Display the
// interface layer attaches (UI/EditorState/CursorOverride); without one the
// stack still keeps and answers its state. Main thread only.

#include "Engine/EditorState/EditorCursor.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class CursorCoordinator {
 public:
  // Shows the stack's cursor. Called after every set() and every clear()
  // that removed an owner, with the top owner's cursor, or none when no
  // owner is left (the widgets' own cursors show again).
  class Display {
   public:
    virtual ~Display() = default;
    virtual void show(const std::optional<EditorCursor>& top) = 0;
  };

  // The process-wide stack, made on first use.
  static CursorCoordinator& shared();

  // Puts the owner on top when it is new (an owner already in the stack
  // keeps its place), stores its cursor and shows the top cursor.
  void set(const EditorCursor& cursor, const QString& owner);
  // Removes the owner and shows the new top; an owner that set nothing is
  // ignored and the display is not called.
  void clear(const QString& owner);

  const QList<QString>& owners() const { return owners_; }  // bottom first
  // The cursor the stack shows: the top owner's, else the arrow.
  EditorCursor current() const;

  // Where the top cursor goes; not owned, null for none. A display attached
  // while owners hold cursors is shown the top one at once. The display must
  // detach itself (null) before it is destroyed.
  void setDisplay(Display* display);
  Display* display() const { return display_; }

 private:
  void apply();

  QList<QString> owners_;
  QHash<QString, EditorCursor> cursors_;
  Display* display_ = nullptr;
};
