#include "UI/Chat/ChatButtons.h"

#include "Design/QorColors.h"
#include "UI/Chat/ChatGlyphs.h"

#include <QPainter>

ChatIconButton::ChatIconButton(const QString& symbol, int glyph, QColor colour, QWidget* parent)
    : QAbstractButton(parent),
      symbol_(symbol),
      glyph_(glyph),
      colour_(colour),
      hoverColour_(colour) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ChatIconButton::setSymbol(const QString& symbol) {
  symbol_ = symbol;
  update();
}

void ChatIconButton::setColours(QColor colour, QColor hoverColour) {
  colour_ = colour;
  hoverColour_ = hoverColour;
  update();
}

QSize ChatIconButton::sizeHint() const { return {glyph_ + 10, glyph_ + 10}; }

void ChatIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor c = hovered_ && isEnabled() ? hoverColour_ : colour_;
  if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.5);
  const QRectF box((width() - glyph_) / 2.0, (height() - glyph_) / 2.0, glyph_, glyph_);
  ChatGlyphs::paint(p, symbol_, box, c);
}

void ChatIconButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ChatIconButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

SendButton::SendButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(25, 25);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void SendButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isEnabled();
  const double scale = on && hovered_ ? 1.07 : 1.0;
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(scale, scale);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? (hovered_ ? QorColors::cream.lighter(103) : QorColors::cream)
                : QorColors::white(0.06));
  p.drawEllipse(QRectF(-12, -12, 24, 24));
  ChatGlyphs::paint(p, QStringLiteral("arrow.up"), QRectF(-5.5, -5.5, 11, 11),
                    on ? QorColors::ink : QorColors::fg30, 1.8);
}

void SendButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void SendButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}
