#include "UI/Canvas/ExpandButton.h"

#include "Design/QorColors.h"
#include "UI/Common/InspectorGlyphs.h"

#include <QPainter>
#include <QVariantAnimation>

ExpandButton::ExpandButton(bool isExpanded, QWidget* parent)
    : KitButton(120, parent), isExpanded_(!isExpanded) {
  setObjectName(QStringLiteral("expandButton"));
  setFixedSize(kSide, kSide);
  setCursor(Qt::PointingHandCursor);
  fadeAnimation_ = new QVariantAnimation(this);
  fadeAnimation_->setDuration(150);
  fadeAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fade_ = v.toDouble();
    update();
  });
  connect(fadeAnimation_, &QVariantAnimation::finished, this, [this] {
    if (!presented_) hide();
  });
  setExpanded(isExpanded);
  hide();
}

void ExpandButton::setExpanded(bool on) {
  if (on == isExpanded_) return;
  isExpanded_ = on;
  setToolTip(on ? QStringLiteral("Exit full screen  Esc") : QStringLiteral("Full screen  F"));
  update();
}

void ExpandButton::setPresented(bool on) {
  if (on == presented_) return;
  presented_ = on;
  if (on) show();
  fadeAnimation_->stop();
  fadeAnimation_->setStartValue(fade_);
  fadeAnimation_->setEndValue(on ? 1.0 : 0.0);
  fadeAnimation_->start();
}

void ExpandButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(fade_);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0, 0, 0, float(0.5 + 0.2 * hoverMix())));
  p.drawEllipse(QRectF(rect()));
  QColor glyph = QorColors::cream;
  glyph.setAlphaF(float(0.8 + 0.2 * hoverMix()));
  InspectorGlyphs::paint(
      p,
      isExpanded_ ? InspectorGlyphs::Symbol::arrowsInward : InspectorGlyphs::Symbol::arrowsOutward,
      QRectF(8, 8, 10, 10), glyph, 1.5);
}
