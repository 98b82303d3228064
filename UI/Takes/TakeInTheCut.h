#pragma once
// "✓ in the cut": the mark of a kept take on its card, a checkmark and the
// words in the accent colour at 0.9, sized to its text. `gap` is the space
// between the mark and the words, in points.

#include <QFont>
#include <QWidget>

class TakeInTheCut : public QWidget {
 public:
  explicit TakeInTheCut(QWidget* parent, int gap = 4);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font_;
  int gap_;
};
