#include "UI/Timeline/RailControls.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/TimelineSymbols.h"

#include <QPainter>

RailControl::RailControl(QSize size, const QString& help, QWidget* parent)
    : QAbstractButton(parent) {
  setFixedSize(size);
  setToolTip(help);
  setFocusPolicy(Qt::NoFocus);
}

void RailControl::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

void RailControl::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  update();
}

void RailControl::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  update();
}

void RailControl::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  hovered_ = false;
}

RailDot::RailDot(const QString& help, QWidget* parent)
    : RailControl({kHitSize, kHitSize}, help, parent) {}

void RailDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF dot(4, 4, 6, 6);
  const QColor border = active_ ? QorColors::accent : hovered_ ? QorColors::fg45 : QorColors::fg20;
  p.setBrush(active_ ? QBrush(QorColors::accent) : QBrush(Qt::NoBrush));
  p.setPen(QPen(border, 1));
  p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));  // stroked inside the circle
}

RailIcon::RailIcon(const QString& icon, const QString& help, QWidget* parent)
    : RailControl({13, 13}, help, parent), icon_(icon) {}

void RailIcon::setIcon(const QString& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void RailIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor colour = active_ ? QorColors::fg80 : hovered_ ? QorColors::fg45 : QorColors::fg20;
  TimelineSymbols::paint(p, icon_, QRectF(2, 2, 9, 9), colour);
}

RailGlyph::RailGlyph(const QString& text, const QString& help, QWidget* parent)
    : RailControl({13, 13}, help, parent) {
  setText(text);
}

void RailGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(QorFont::qorMicro());
  p.setPen(active_ ? QorColors::accent : hovered_ ? QorColors::fg45 : QorColors::fg20);
  p.drawText(rect(), Qt::AlignCenter, text());
}
