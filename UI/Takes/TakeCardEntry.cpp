#include "UI/Takes/TakeCardEntry.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace {
constexpr double kRise = 6;  // points
constexpr int kDurationMs = 200;
}  // namespace

TakeCardEntry::TakeCardEntry(QWidget& card) : QObject(&card), card_(card) {
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kDurationMs);
  animation_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    offset_ = kRise * (1 - t);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card_.graphicsEffect()))
      fade->setOpacity(t);
    emit moved();
  });
  connect(animation_, &QAbstractAnimation::finished, this, [this] {
    card_.setGraphicsEffect(nullptr);  // back to plain painting once settled
    if (!shown_) {
      card_.hide();
      emit left();
    }
  });
}

void TakeCardEntry::enter(bool entering) {
  if (entering == shown_) return;
  shown_ = entering;
  auto* fade = new QGraphicsOpacityEffect(&card_);
  fade->setOpacity(entering ? 0 : 1);
  card_.setGraphicsEffect(fade);
  animation_->stop();
  animation_->setStartValue(entering ? 0.0 : 1.0);
  animation_->setEndValue(entering ? 1.0 : 0.0);
  offset_ = entering ? kRise : 0;
  if (entering) {
    card_.show();
    emit entered();
  }
  animation_->start();
}

bool TakeCardEntry::takesRoom() const {
  return shown_ || animation_->state() == QAbstractAnimation::Running;
}
