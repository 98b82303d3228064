#include "UI/Takes/RefineChipStyle.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Takes/TakeFade.h"

#include <QPainter>
#include <QPainterPath>

QColor RefineChipStyle::text(bool enabled) { return enabled ? QorColors::fg60 : QorColors::fg30; }

QColor RefineChipStyle::fill(bool pressed) { return QorColors::white(pressed ? 0.10 : 0.05); }

RefineChip::RefineChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setFont(QorFont::qorCaption());
  setCursor(Qt::PointingHandCursor);
  press_ = new TakeFade(this, RefineChipStyle::pressMs, QEasingCurve::OutQuad);
  from_ = RefineChipStyle::fill(false);
  connect(this, &QAbstractButton::pressed, this, [this] {
    from_ = RefineChipStyle::fill(false);
    shownDown_ = true;
    press_->restart();
  });
  connect(this, &QAbstractButton::released, this, [this] {
    from_ = RefineChipStyle::fill(true);
    shownDown_ = false;
    press_->restart();
  });
}

QSize RefineChip::sizeHint() const {
  const QFontMetrics m(font());
  return QSize(m.horizontalAdvance(text()) + 20, m.height() + 10);
}

bool RefineChip::hitButton(const QPoint& pos) const {
  QPainterPath capsule;
  capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  return capsule.contains(QPointF(pos));
}

void RefineChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QorColors::borderFaint, 1));
  p.setBrush(TakeFade::mix(from_, RefineChipStyle::fill(shownDown_), press_->progress()));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(font());
  p.setPen(RefineChipStyle::text(isEnabled()));
  p.drawText(rect(), Qt::AlignCenter, text());
}
