#pragma once
// The library's footer: the status line, else the summary of what the
// scope holds, and one ghost button: "Vavoz" / "Connect Vavoz" in the
// project, "Show in File Manager" in a source. Main thread.

#include <QWidget>

class LabeledButton;
class QLabel;

class LibraryFooter : public QWidget {
  Q_OBJECT

 public:
  explicit LibraryFooter(QWidget* parent = nullptr);

  // The project's button (connected or not), or the source's (its kind's symbol).
  void setProject(bool vavozConnected);
  void setSource(const QString& symbol);
  void setText(const QString& text);
  QString text() const;
  LabeledButton* button() const { return button_; }

 signals:
  void vavozRequested();
  void revealRequested();

 private:
  QLabel* text_;
  LabeledButton* button_;
  bool project_ = true;
};
