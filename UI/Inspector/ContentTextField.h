#pragma once
// The inspector kit's free-text field: grows from one to four lines as the
// text wraps (longer text scrolls inside). Return submits (Shift+Return
// breaks the line); submitting or losing focus trims whitespace and line
// breaks at both ends and reports the result through `committed` when it
// differs from the caller's `text`. A commit leaves the typed text as it
// is. `setText` rewrites the field only while it does not have focus.
// Main thread only.

#include <QPlainTextEdit>

class ContentTextField : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ContentTextField(const QString& text, QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QString draft() const { return toPlainText(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void committed(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void commit();
  void fitLines();

  QString text_;
};
