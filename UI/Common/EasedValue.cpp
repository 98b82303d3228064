#include "UI/Common/EasedValue.h"

#include <QVariantAnimation>
#include <QWidget>

EasedValue::EasedValue(QWidget& owner, double initial, int durationMs)
    : QObject(&owner),
      owner_(owner),
      value_(initial),
      target_(initial),
      durationMs_(durationMs),
      animation_(new QVariantAnimation(this)) {
  animation_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    value_ = v.toDouble();
    owner_.update();
  });
}

void EasedValue::setTarget(double target) {
  if (target == target_) return;
  target_ = target;
  animation_->stop();
  if (durationMs_ <= 0) {
    value_ = target;
    owner_.update();
    return;
  }
  animation_->setDuration(durationMs_);
  animation_->setStartValue(value_);
  animation_->setEndValue(target);
  animation_->start();
}
