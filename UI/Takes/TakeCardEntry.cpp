#include "UI/Takes/TakeCardEntry.h"

#include "Design/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace {
constexpr double kSlide = 6;  // points
const MotionTiming kTiming = MotionTiming::easeInOut(0.2);
}  // namespace

TakeCardEntry::TakeCardEntry(QWidget& card, Slide slide)
    : QObject(&card), card_(card), slide_(slide), presence_(new AnimatedValue(0, this)) {
  connect(presence_, &AnimatedValue::changed, this, [this](double t) {
    offset_ = kSlide * (1 - t);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card_.graphicsEffect()))
      fade->setOpacity(t);
    emit moved();
  });
  connect(presence_, &AnimatedValue::finished, this, [this] {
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
  fade->setOpacity(presence_->value());
  card_.setGraphicsEffect(fade);
  offset_ = kSlide * (1 - presence_->value());
  if (entering) {
    card_.show();
    emit entered();
  }
  presence_->to(entering ? 1 : 0, kTiming);
}

bool TakeCardEntry::takesRoom() const { return shown_ || presence_->isRunning(); }

double TakeCardEntry::presence() const { return presence_->value(); }
