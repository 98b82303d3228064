#include "UI/Timeline/TimelineToolButton.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "UI/Common/TimelineSymbols.h"

#include <QPainter>

#include <algorithm>

namespace {

using Motion::mix;

QColor clear(const QColor& c) {
  QColor out = c;
  out.setAlphaF(0);
  return out;
}

// A backing that is lit by `t` (0 clear, 1 at `lit`).
QColor lit(const QColor& colour, double t) { return mix(clear(colour), colour, t); }

}  // namespace

TimelineToolButton::TimelineToolButton(const QString& symbol, const QString& toolTip, QSize size,
                                       Look look, QWidget* parent)
    : QAbstractButton(parent),
      symbol_(symbol),
      size_(size),
      look_(look),
      hover_(new AnimatedValue(0, this)),
      lit_(new AnimatedValue(0, this)) {
  if (!toolTip.isEmpty()) setToolTip(toolTip);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(size);
  for (AnimatedValue* v : {hover_, lit_})
    connect(v, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

MotionTiming TimelineToolButton::hoverTiming() const {
  return MotionTiming::easeInOut(look_ == Look::round ? 0.13 : 0.11);
}

void TimelineToolButton::setSymbol(const QString& symbol) {
  if (symbol == symbol_) return;
  symbol_ = symbol;
  update();
}

void TimelineToolButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!isVisible())
    lit_->set(active ? 1 : 0);  // a first state, or off screen: nothing to ease
  else
    lit_->to(active ? 1 : 0, MotionTiming::easeInOut(look_ == Look::tool ? 0.12 : 0.11));
  update();
}

double TimelineToolButton::hoverShown() const { return isEnabled() ? hover_->value() : 0; }

double TimelineToolButton::activeShown() const { return lit_->value(); }

qreal TimelineToolButton::opacity() const {
  if (isEnabled()) return 1;
  return look_ == Look::small ? 0.35 : 0.3;
}

double TimelineToolButton::scale() const {
  return look_ == Look::round ? mix(1.0, 1.05, hoverShown()) : 1.0;
}

QColor TimelineToolButton::symbolColour() const {
  const double h = hover_->value();
  const double a = lit_->value();
  switch (look_) {
    case Look::round:
      return QorColors::ink;
    case Look::tool:
      return mix(QorColors::fg45, QorColors::ink, a);
    case Look::flag:
      return mix(mix(QorColors::fg30, QorColors::fg60, h), QorColors::accent, a);
    case Look::zoom:
      return mix(QorColors::fg30, QorColors::fg60, h);
    case Look::help:
      return mix(QorColors::fg30, QorColors::fg60, std::max(h, a));
    case Look::small:
      return mix(QorColors::fg45, QorColors::fg, hoverShown());
  }
  return QorColors::fg45;
}

QColor TimelineToolButton::fill() const {
  const double h = hover_->value();
  const double a = lit_->value();
  switch (look_) {
    case Look::round:
      return mix(QorColors::cream, QorColors::cream.lighter(103), h);
    case Look::tool:
      return mix(lit(QorColors::white(0.07), h), QorColors::cream, a);
    case Look::flag:
      return Qt::transparent;
    case Look::zoom:
      return lit(QorColors::white(0.06), h);
    case Look::help:
      return lit(QorColors::white(0.06), std::max(h, a));
    case Look::small:
      return lit(QorColors::white(0.07), hoverShown());
  }
  return Qt::transparent;
}

void TimelineToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity());
  QRectF box(rect());
  if (const double s = scale(); s != 1) {
    p.translate(box.center());
    p.scale(s, s);
    p.translate(-box.center());
  }
  p.setPen(Qt::NoPen);
  if (const QColor f = fill(); f.alpha() > 0) {
    p.setBrush(f);
    if (look_ == Look::round || look_ == Look::help)
      p.drawEllipse(box);
    else
      p.drawRoundedRect(box, 6, 6);
  }
  const qreal side = std::min(box.width(), box.height()) * 0.55;
  const QRectF glyph(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  TimelineSymbols::paint(p, symbol_, glyph, symbolColour());
}

void TimelineToolButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  hover_->to(1, hoverTiming());
  QAbstractButton::enterEvent(event);
}

void TimelineToolButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  hover_->to(0, hoverTiming());
  QAbstractButton::leaveEvent(event);
}
