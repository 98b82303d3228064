#include "Design/FrostedBackdrop.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

VisualEffectBlur::VisualEffectBlur(Material material, QWidget* parent)
    : QWidget(parent), material_(material) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VisualEffectBlur::setMaterial(Material material) {
  material_ = material;
  update();
}

QColor VisualEffectBlur::fill(Material material) {
  switch (material) {
    case Material::hudWindow:
      break;
  }
  return QColor(0x1C, 0x1C, 0x1E, 0xD9);  // dark grey at 85 %
}

void VisualEffectBlur::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), fill(material_));
}

FrostedBackdrop::FrostedBackdrop(const QColor& tint, double opacity, QWidget* parent)
    : QWidget(parent), tint_(tint), opacity_(std::clamp(opacity, 0.0, 1.0)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  lower();
}

bool FrostedBackdrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::ChildAdded) lower();
  }
  return QWidget::eventFilter(watched, event);
}

void FrostedBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), VisualEffectBlur::fill(VisualEffectBlur::Material::hudWindow));
  QColor tint = tint_;
  tint.setAlphaF(static_cast<float>(tint.alphaF() * opacity_));
  p.fillRect(rect(), tint);
}
