#pragma once
// The library's search field: the magnifier, a plain line edit with its
// prompt, and at the end the spinner while a search runs, else the clear
// button while there is text (spaces count), else nothing. While the text
// is too short to search (one or two characters besides spaces and tabs)
// a faint hint before the end says how long it must be. Brighter while it
// has the keyboard. Main thread.

#include <QWidget>

class AnimatedValue;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QTimer;

class LibrarySearchField : public QWidget {
  Q_OBJECT

 public:
  explicit LibrarySearchField(QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  // The field's focus look, 0…1, eased out over 0.12 s.
  double focusShown() const;
  QAbstractButton* clearButton() const { return clear_; }
  QLabel* shortHint() const { return hint_; }
  void setPrompt(const QString& prompt);
  void setText(const QString& text);  // no textEdited
  void setSearching(bool searching);
  bool spinnerShown() const { return searching_; }

 signals:
  void edited(const QString& text);
  void submitted();
  void cleared();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();

  QLineEdit* edit_;
  QAbstractButton* clear_;
  QLabel* hint_;
  QTimer* spin_;
  AnimatedValue* focus_;
  bool searching_ = false;
};
