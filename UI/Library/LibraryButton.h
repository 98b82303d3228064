#pragma once
// The header's library button: shows or hides the library (also Ctrl+Shift+L)
// and, through Ctrl+F, opens it with the keyboard in its search field (the
// focus token grows by one). It keeps its frame, in window coordinates, in
// EditorUIState::libraryButtonFrame. A shortcut preset that binds Ctrl+F to
// an editor command keeps it: the keyboard monitor takes the chord first.
// Main thread.

#include <QAbstractButton>

class EditorUIState;
class QShortcut;

class LibraryButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit LibraryButton(EditorUIState& ui, QWidget* parent = nullptr);

  QShortcut* toggleShortcut() const { return toggle_; }
  QShortcut* searchShortcut() const { return search_; }
  QSize sizeHint() const override { return {30, 30}; }

  // Ctrl+F: open, then ask for the search field's focus.
  void openForSearch();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();
  void reportFrame();

  EditorUIState& ui_;
  QShortcut* toggle_;
  QShortcut* search_;
  bool hovered_ = false;
};
