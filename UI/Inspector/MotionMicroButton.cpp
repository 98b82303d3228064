#include "UI/Inspector/MotionMicroButton.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QFontMetrics>
#include <QPainter>

MotionMicroButton::MotionMicroButton(const QString& text, QWidget* parent)
    : KitButton(120, parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MotionMicroButton::sizeHint() const {
  const QFontMetrics fm(QorFont::qorMicro());
  return {fm.horizontalAdvance(text()) + 2, fm.height() + 2};
}

void MotionMicroButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(QorFont::qorMicro());
  p.setPen(mixColor(QorColors::fg45, QorColors::fg60, hoverMix()));
  p.drawText(rect(), Qt::AlignCenter, text());
}
