#include "UI/Onboarding/CeremonyVisuals.h"

#include "Design/QorColors.h"

#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace CeremonyBackdrop {

void paint(QPainter& painter, QSizeF size) {
  const double w = size.width(), h = size.height();
  const double r = 0.78 * std::max(w, h);
  if (r <= 0) return;
  const QRectF all(QPointF(0, 0), size);
  painter.save();
  painter.setPen(Qt::NoPen);

  QRadialGradient vignette(QPointF(w / 2, h / 2), r);
  vignette.setColorAt(0, QColor(0, 0, 0, qRound(0.92 * 255)));
  vignette.setColorAt(1.0 / 3, QColor(0, 0, 0, qRound(0.55 * 255)));
  vignette.setColorAt(2.0 / 3, QColor(0, 0, 0, qRound(0.25 * 255)));
  vignette.setColorAt(1, Qt::transparent);
  painter.fillRect(all, vignette);

  // From 40 px out to 0.55 R: inside the first 40 px the pool is full.
  const double poolOuter = std::max(0.55 * r, 40.0 + 1);
  QRadialGradient pool(QPointF(0.32 * w, 0.72 * h), poolOuter);
  pool.setColorAt(0, QColor(0, 0, 0, qRound(0.32 * 255)));
  pool.setColorAt(40.0 / poolOuter, QColor(0, 0, 0, qRound(0.32 * 255)));
  pool.setColorAt(1, Qt::transparent);
  painter.fillRect(all, pool);

  QRadialGradient light(QPointF(0.62 * w, 0.32 * h), 0.45 * r);
  light.setColorAt(0, QColor(255, 255, 255, qRound(0.05 * 255)));
  light.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  painter.fillRect(all, light);
  painter.restore();
}

}  // namespace CeremonyBackdrop

FireGlow::FireGlow(QWidget& target, double radius) : QObject(&target) {
  effect_ = new QGraphicsDropShadowEffect(&target);
  effect_->setOffset(0, 0);
  effect_->setBlurRadius(radius);
  effect_->setEnabled(false);
  target.setGraphicsEffect(effect_);
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, &FireGlow::breathe);
}

FireGlow::~FireGlow() = default;

double FireGlow::opacityAt(double seconds) {
  return 0.3 + 0.3 * (std::sin(seconds * 5 * std::numbers::pi / 6) + 1) / 2;
}

void FireGlow::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (effect_) effect_->setEnabled(active);
  if (active) {
    breathe();
    timer_.start();
  } else {
    timer_.stop();
  }
}

void FireGlow::breathe() {
  if (!effect_) return;
  QColor colour = QorColors::accent;
  colour.setAlphaF(static_cast<float>(opacityAt(QDateTime::currentMSecsSinceEpoch() / 1000.0)));
  effect_->setColor(colour);
}
