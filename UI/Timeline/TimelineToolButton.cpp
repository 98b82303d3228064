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

void TimelineToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.3);
  const QRectF box(rect());
  QColor symbol = hovered_ ? QorColors::fg80 : QorColors::fg45;
  p.setPen(Qt::NoPen);
  switch (look_) {
    case Look::round:
      p.setBrush(hovered_ ? QorColors::cream.lighter(103) : QorColors::cream);
      p.drawEllipse(box);
      symbol = QorColors::ink;
      break;
    case Look::tool:
      if (active_) {
        p.setBrush(QorColors::cream);
        p.drawRoundedRect(box, 6, 6);
        symbol = QorColors::ink;
      } else if (hovered_) {
        p.setBrush(QorColors::white(0.07));
        p.drawRoundedRect(box, 6, 6);
      }
      break;
    case Look::flag:
      if (active_)
        symbol = QorColors::accent;
      else
        symbol = hovered_ ? QorColors::fg60 : QorColors::fg30;
      break;
  }
  const qreal side = std::min(box.width(), box.height()) * 0.55;
  const QRectF glyph(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  TimelineSymbols::paint(p, symbol_, glyph, symbol);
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
