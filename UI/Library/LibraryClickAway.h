#pragma once
// Closes the library panel when the user presses a mouse button anywhere
// in the active window outside the panel and the library button (the two
// frames the views keep in EditorUIState, window coordinates, top-left
// origin). The press still reaches its target; the closing is deferred to
// the next event-loop turn. Nothing happens while a modal window or a popup
// is up, or for presses in another window.
//
// Installed on the application for its lifetime (the panel's), removed on
// destruction. Main thread.

#include <QObject>

class EditorUIState;

class LibraryClickAway : public QObject {
  Q_OBJECT
 public:
  explicit LibraryClickAway(EditorUIState& ui, QObject* parent = nullptr);
  ~LibraryClickAway() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  EditorUIState& ui_;
};
