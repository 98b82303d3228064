#include "UI/Settings/SoftPanel.h"

#include "Design/QorColors.h"

#include <QPainter>

void SoftPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(0.045));
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}
