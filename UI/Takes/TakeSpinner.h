#pragma once
// The small busy spinner of a card (an arc turning once a second, drawn at
// 0.75 of its 20 pt size in a 30 pt wide frame). Opaque, like the other
// views that move on their own, so its turns repaint only itself. It turns
// only while shown. Main thread only.

#include <QTimer>
#include <QWidget>

class TakeSpinner : public QWidget {
  Q_OBJECT

 public:
  explicit TakeSpinner(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {30, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QTimer turn_;
  int step_ = 0;
};
