#include "UI/Chat/WaveTrail.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"

#include <QPainter>

#include <algorithm>

WaveTrail::WaveTrail(QWidget* parent) : QWidget(parent), ease_(new AnimatedValue(1, this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(ease_, &AnimatedValue::changed, this, [this] { update(); });
}

void WaveTrail::setTrail(const QList<double>& trail, int barCount) {
  from_ = shownTrail();
  trail_ = trail;
  barCount_ = barCount;
  ease_->set(0);
  ease_->to(1, MotionTiming::easeOut(0.08));
  update();
}

QList<double> WaveTrail::shownTrail() const {
  const double t = ease_->value();
  if (t >= 1) return trail_;
  QList<double> shown = trail_;
  for (qsizetype i = 0; i < shown.size(); ++i)
    shown[i] = Motion::mix(i < from_.size() ? from_[i] : 0.0, trail_[i], t);
  return shown;
}

QList<WaveTrail::Bar> WaveTrail::bars(const QList<double>& trail, int barCount, QSizeF size) {
  const double w = size.width(), h = size.height();
  const double slot = w / std::max(barCount, 1);
  const double barWidth = std::max(slot / 2, 2.0);
  const double denominator = std::max(barCount - 1, 1);
  QList<Bar> out;
  out.reserve(trail.size());
  for (qsizetype i = 0; i < trail.size(); ++i) {
    const double height = std::max(3.0, std::min(h, (trail[i] * 0.9 + 0.1) * h));
    Bar b;
    b.rect = QRectF(double(i) * slot  // bar plus a spacing of slot − bar width
                    ,
                    (h - height) / 2, barWidth, height);
    b.opacity = double(i) / denominator * 0.75 + 0.25;
    out.append(b);
  }
  return out;
}

void WaveTrail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const Bar& b : bars(shownTrail(), barCount_, size())) {
    QColor c = QorColors::accent;
    c.setAlphaF(b.opacity);
    p.setBrush(c);
    const double r = std::min(b.rect.width(), b.rect.height()) / 2;
    p.drawRoundedRect(b.rect, r, r);
  }
}
