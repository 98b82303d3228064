#include "Design/HoverEases.h"

HoverEases::HoverEases(MotionTiming timing, QObject* parent)
    : QObject(parent), timing_(std::move(timing)) {}

void HoverEases::setHovered(const std::optional<QString>& id) {
  if (id == hovered_) return;
  auto ease = [this](const QString& mark, double to) {
    AnimatedValue* v = eases_.value(mark);
    if (!v) {
      if (to == 0) return;
      v = new AnimatedValue(0, this);
      eases_.insert(mark, v);
      connect(v, &AnimatedValue::changed, this, [this, mark] { emit moved(mark); });
      connect(v, &AnimatedValue::finished, this, [this, mark, v] {
        if (v->value() != 0 || hovered_ == mark) return;
        eases_.remove(mark);
        v->deleteLater();
      });
    }
    v->to(to, timing_);
  };
  const std::optional<QString> left = hovered_;
  hovered_ = id;
  if (left) ease(*left, 0);
  if (id) ease(*id, 1);
}

double HoverEases::amount(const QString& id) const {
  const AnimatedValue* v = eases_.value(id);
  return v ? v->value() : 0;
}
