#pragma once
// A stack of cursors for overlapping handles: each owner (a handle, a drag)
// sets its cursor under its own key and clears it when done; the cursor of
// the most recent owner still holding one is shown, and clearing it reveals
// the one below. With no owners the widgets' own cursors (the arrow by
// default) show again.
//
// The shown cursor is applied as one Qt application override cursor, pushed
// with the first owner and popped with the last. Main thread only.

#include <QCursor>
#include <QHash>
#include <QList>
#include <QString>

class CursorCoordinator {
 public:
  // The process-wide stack, made on first use.
  static CursorCoordinator& shared();

  // Puts the owner on top when it is new (an owner already in the stack
  // keeps its place), stores its cursor and applies the top cursor.
  void set(const QCursor& cursor, const QString& owner);
  // Removes the owner and applies the new top; an owner that set nothing is
  // ignored and the cursor is left alone.
  void clear(const QString& owner);

  const QList<QString>& owners() const { return owners_; }  // bottom first
  // The cursor the stack shows: the top owner's, else the arrow.
  QCursor current() const;

 private:
  void apply();

  QList<QString> owners_;
  QHash<QString, QCursor> cursors_;
  bool overridePushed_ = false;
};
