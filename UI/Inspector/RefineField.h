#pragma once
// The refine draft's field of the motion and text inspectors: the caption
// font, the placeholder "Describe the change…" in the faint foreground, a
// 9-point inset on a rounded panel of white at 5 %, growing from 2 to 5
// lines. Return (without Shift) submits; Shift+Return breaks the line.
// Main thread only.

#include <QPlainTextEdit>

class RefineField : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit RefineField(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitLines();
};
