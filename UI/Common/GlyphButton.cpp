#include "UI/Common/GlyphButton.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

GlyphButton::GlyphButton(ShellGlyphs::Symbol symbol, double glyphSize, const QColor& colour,
                         QSize frame, QWidget* parent)
    : QAbstractButton(parent),
      symbol_(symbol),
      glyphSize_(glyphSize),
      colour_(colour),
      frame_(frame) {
  setFixedSize(frame);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
}

QIcon GlyphButton::icon(ShellGlyphs::Symbol symbol, int size, const QColor& colour, double weight) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  ShellGlyphs::paint(painter, symbol, QRectF(0, 0, size, size), colour, weight);
  painter.end();
  return QIcon(pixmap);
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box(QPointF(0, 0), QSizeF(glyphSize_, glyphSize_));
  ShellGlyphs::paint(painter, symbol_, box.translated(rect().center() - box.center()), colour_,
                     weight_);
}
