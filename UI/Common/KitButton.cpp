#include "UI/Common/KitButton.h"

#include <QColor>
#include <QVariantAnimation>

KitButton::KitButton(int hoverMs, QWidget* parent) : QAbstractButton(parent), hoverMs_(hoverMs) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  if (hoverMs_ > 0) {
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(hoverMs_);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      mix_ = v.toDouble();
      update();
    });
  }
}

void KitButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHovered(true);
}

void KitButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void KitButton::setHovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  const double target = on ? 1.0 : 0.0;
  if (!animation_) {
    mix_ = target;
    update();
    return;
  }
  animation_->stop();
  animation_->setStartValue(mix_);
  animation_->setEndValue(target);
  animation_->start();
}

QColor mixColor(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](double x, double y) { return x + (y - x) * t; };
  QColor c;
  c.setRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
  return c;
}
