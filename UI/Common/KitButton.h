#pragma once
// The plain button every row of the inspector kit is drawn on: no chrome,
// the whole widget is the hit area, and a hover flag that follows the
// pointer. `hoverMix()` eases from 0 to 1 (ease-in-out) over the row's
// duration when the pointer enters, and back when it leaves; a duration of 0
// follows at once. Main thread only.

#include <QAbstractButton>

class QVariantAnimation;

class KitButton : public QAbstractButton {
  Q_OBJECT

 public:
  KitButton(int hoverMs, QWidget* parent = nullptr);

  bool hovered() const { return hovered_; }
  // 0 at rest, 1 fully hovered; the animation's current value.
  double hoverMix() const { return mix_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void setHovered(bool on);

 private:
  bool hovered_ = false;
  double mix_ = 0;
  int hoverMs_;
  QVariantAnimation* animation_ = nullptr;
};

// `a` blended into `b` by `t` (0 gives a), alpha included.
QColor mixColor(const QColor& a, const QColor& b, double t);
