#include "UI/Chat/ChatButtons.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "UI/Common/ChatGlyphs.h"

#include <QEvent>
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

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent),
      hover_(new AnimatedValue(0, this)),
      enabled_(new AnimatedValue(1, this)) {
  setFixedSize(25, 25);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  for (AnimatedValue* v : {hover_, enabled_})
    connect(v, &AnimatedValue::changed, this, [this] { update(); });
}

double SendButton::hoverLook() const { return hover_->value() * enabled_->value(); }
double SendButton::enabledLook() const { return enabled_->value(); }
double SendButton::discScale() const { return Motion::mix(1.0, 1.07, hoverLook()); }

void SendButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double on = enabled_->value();
  const double scale = discScale();
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(scale, scale);
  p.setPen(Qt::NoPen);
  const QColor lit = Motion::mix(QorColors::cream, QorColors::cream.lighter(103), hoverLook());
  p.setBrush(Motion::mix(QorColors::white(0.06), lit, on));
  p.drawEllipse(QRectF(-12, -12, 24, 24));
  ChatGlyphs::paint(p, QStringLiteral("arrow.up"), QRectF(-5.5, -5.5, 11, 11),
                    Motion::mix(QorColors::fg30, QorColors::ink, on), 1.8);
}

void SendButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  hover_->to(1, MotionTiming::easeInOut(0.14));
}

void SendButton::leaveEvent(QEvent*) {
  hovered_ = false;
  hover_->to(0, MotionTiming::easeInOut(0.14));
}

void SendButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    enabled_->to(isEnabled() ? 1 : 0, MotionTiming::easeInOut(0.14));
  QAbstractButton::changeEvent(event);
}
