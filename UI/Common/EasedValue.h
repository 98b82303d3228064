#pragma once
// A number a small control eases toward its target (hover or selection
// amounts, 0...1), repainting its owner on every step. An ease-in-out curve
// over the given duration; a duration of 0 jumps. Main thread only.

#include <QObject>

class QVariantAnimation;
class QWidget;

class EasedValue : public QObject {
  Q_OBJECT

 public:
  EasedValue(QWidget& owner, double initial, int durationMs);

  double value() const { return value_; }
  double target() const { return target_; }
  // Eases from the value shown now to `target`; nothing when it is already
  // the target.
  void setTarget(double target);

 private:
  QWidget& owner_;
  double value_;
  double target_;
  int durationMs_;
  QVariantAnimation* animation_;
};
