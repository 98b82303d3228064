#include "UI/Timeline/TimelineToolButton.h"

#include "Design/QorColors.h"
#include "UI/Timeline/TimelineSymbols.h"

#include <QPainter>

TimelineToolButton::TimelineToolButton(const QString& symbol, const QString& toolTip, QSize size,
                                       Look look, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size), look_(look) {
  if (!toolTip.isEmpty()) setToolTip(toolTip);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(size);
}

void TimelineToolButton::setSymbol(const QString& symbol) {
  if (symbol == symbol_) return;
  symbol_ = symbol;
  update();
}

void TimelineToolButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

qreal TimelineToolButton::opacity() const {
  if (isEnabled()) return 1;
  return look_ == Look::small ? 0.35 : 0.3;
}

QColor TimelineToolButton::symbolColour() const {
  switch (look_) {
    case Look::round:
      return QorColors::ink;
    case Look::tool:
      return active_ ? QorColors::ink : QorColors::fg45;
    case Look::flag:
      return active_ ? QorColors::accent : hovered_ ? QorColors::fg60 : QorColors::fg30;
    case Look::zoom:
      return hovered_ ? QorColors::fg60 : QorColors::fg30;
    case Look::help:
      return hovered_ || active_ ? QorColors::fg60 : QorColors::fg30;
    case Look::small:
      return hovered_ && isEnabled() ? QorColors::fg : QorColors::fg45;
  }
  return QorColors::fg45;
}

void TimelineToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity());
  const QRectF box(rect());
  p.setPen(Qt::NoPen);
  switch (look_) {
    case Look::round:
      p.setBrush(hovered_ ? QorColors::cream.lighter(103) : QorColors::cream);
      p.drawEllipse(box);
      break;
    case Look::tool:
      if (active_ || hovered_) {
        p.setBrush(active_ ? QorColors::cream : QorColors::white(0.07));
        p.drawRoundedRect(box, 6, 6);
      }
      break;
    case Look::flag:
      break;
    case Look::zoom:
      if (hovered_) {
        p.setBrush(QorColors::white(0.06));
        p.drawRoundedRect(box, 6, 6);
      }
      break;
    case Look::help:
      if (hovered_ || active_) {
        p.setBrush(QorColors::white(0.06));
        p.drawEllipse(box);
      }
      break;
    case Look::small:
      if (hovered_ && isEnabled()) {
        p.setBrush(QorColors::white(0.07));
        p.drawRoundedRect(box, 6, 6);
      }
      break;
  }
  const qreal side = std::min(box.width(), box.height()) * 0.55;
  const QRectF glyph(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  TimelineSymbols::paint(p, symbol_, glyph, symbolColour());
}

void TimelineToolButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TimelineToolButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}
