#include "UI/TypeBrowser/CategoryChip.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QPainter>
#include <QPainterPath>

CategoryChip::CategoryChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setFont(QorFont::qorMicro());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void CategoryChip::setSelected(bool on) {
  if (selected_ == on) return;
  selected_ = on;
  update();
}

QSize CategoryChip::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 8};
}

void CategoryChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  p.fillPath(capsule, selected_ ? QorColors::accent : QorColors::white(0.06));
  p.setPen(selected_ ? QorColors::bg : QorColors::fg45);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}
