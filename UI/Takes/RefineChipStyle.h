#pragma once
// The look of a steer chip: caption text (fg60, fg30 when disabled) in a
// capsule padded 10 x 5, filled white 0.10 while pressed and 0.05 otherwise,
// with a 1 pt borderFaint edge inside; presses ease out over 0.12 s.
// RefineChip is a push button drawn in it. Main thread only.

#include <QAbstractButton>
#include <QColor>

class TakeFade;

struct RefineChipStyle {
  static constexpr int pressMs = 120;
  static QColor text(bool enabled);
  static QColor fill(bool pressed);
};

class RefineChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit RefineChip(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  TakeFade* press_ = nullptr;
  QColor from_;
  bool shownDown_ = false;
};
