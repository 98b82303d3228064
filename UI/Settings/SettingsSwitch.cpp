#include "UI/Settings/SettingsSwitch.h"

#include "Design/QorColors.h"

#include <QPainter>

SettingsSwitch::SettingsSwitch(const QString& objectName, const QString& accessibleName,
                               QWidget* parent)
    : QAbstractButton(parent) {
  setCheckable(true);
  setFixedSize(30, 17);
  setCursor(Qt::PointingHandCursor);
  setObjectName(objectName);
  setAccessibleName(accessibleName);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor on = QorColors::accent;
  on.setAlphaF(0.9f);
  p.setBrush(isChecked() ? on : QorColors::white(0.1));
  p.drawRoundedRect(QRectF(0, 0, 30, 17), 8.5, 8.5);
  p.setBrush(QorColors::cream);
  p.drawEllipse(QRectF(isChecked() ? 15 : 2, 2, 13, 13));
}
