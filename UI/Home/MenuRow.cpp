#include "UI/Home/MenuRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/EasedValue.h"
#include "UI/Common/HomeGlyphs.h"

#include <QPainter>
#include <QPainterPath>

RowButton::RowButton(QWidget* parent)
    : QAbstractButton(parent), hover_(new EasedValue(*this, 0, 120)) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double opacity = isDown() ? 0.08 : 0.05 * hover_->value();
  if (opacity <= 0) return;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 9, 9);
  p.fillPath(shape, QorColors::white(opacity));
}

void RowButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  hover_->setTarget(1);
  emit hoveredChanged(true);
}

void RowButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  hover_->setTarget(0);
  emit hoveredChanged(false);
}

MenuRow::MenuRow(const QString& icon, const QString& title, const QString& shortcut,
                 QWidget* parent)
    : RowButton(parent), icon_(icon), shortcut_(shortcut) {
  setText(title);
  setAccessibleName(title);
}

QSize MenuRow::sizeHint() const {
  const QFontMetrics body(QorFont::qorBody());
  const QFontMetrics micro(QorFont::qorMicro());
  const int width =
      12 + 16 + 10 + body.horizontalAdvance(text()) + 10 + micro.horizontalAdvance(shortcut_) + 12;
  return {width, std::max(body.height(), 16) + 14};
}

void MenuRow::paintEvent(QPaintEvent* event) {
  RowButton::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect inner = rect().adjusted(12, 7, -12, -7);
  const QRectF glyph(inner.left() + 2.5, inner.center().y() - 5.5, 11, 11);
  HomeGlyphs::paint(p, icon_, glyph, QorColors::fg45, 1.3);
  p.setFont(QorFont::qorBody());
  p.setPen(QorColors::fg80);
  const QRect title = inner.adjusted(16 + 10, 0, 0, 0);
  p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, text());
  p.setFont(QorFont::qorMicro());
  p.setPen(QorColors::fg30);
  p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, shortcut_);
}
