#include "UI/Common/LabeledButton.h"

#include <QFontMetrics>
#include <QPainter>

LabeledButton::LabeledButton(QorButtonKind kind, QSizeF glyphSize, double spacing, QWidget* parent)
    : QorButton(kind, QString(), parent), glyphSize_(glyphSize), spacing_(spacing) {}

void LabeledButton::setLabel(const QString& text, GlyphPainter glyph) {
  text_ = text;
  glyph_ = std::move(glyph);
  setAccessibleName(text);
  updateGeometry();
  update();
}

void LabeledButton::setLabelFont(const QFont& font) {
  font_ = font;
  updateGeometry();
  update();
}

void LabeledButton::setTextShown(bool shown) {
  if (shown == textShown_) return;
  textShown_ = shown;
  updateGeometry();
  update();
}

QFont LabeledButton::labelFont() const { return font_ ? *font_ : buttonLook(kind(), {}).font; }

QSize LabeledButton::sizeHint() const { return sizeHintShowingText(textShown_); }

QSize LabeledButton::sizeHintShowingText(bool shown) const {
  const ButtonLook look = buttonLook(kind(), {});
  const QFontMetrics metrics(labelFont());
  const int textWidth = shown ? int(std::ceil(spacing_)) + metrics.horizontalAdvance(text_) : 0;
  const QSize label(int(std::ceil(glyphSize_.width())) + textWidth,
                    std::max(metrics.height(), int(std::ceil(glyphSize_.height()))));
  return label.grownBy(look.padding).grownBy(QMargins(kRoom, kRoom, kRoom, kRoom));
}

void LabeledButton::paintEvent(QPaintEvent* event) {
  QorButton::paintEvent(event);  // the shape; its own text is empty
  const ButtonLook& look = shownLook();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(look.opacity);
  const QFontMetricsF metrics(labelFont());
  const double width =
      glyphSize_.width() + (textShown_ ? spacing_ + metrics.horizontalAdvance(text_) : 0);
  const QRectF shape = shapeRect();
  const double left = shape.center().x() - width / 2;
  const QRectF glyphBox(left, shape.center().y() - glyphSize_.height() / 2, glyphSize_.width(),
                        glyphSize_.height());
  if (glyph_) glyph_(p, glyphBox, look.foreground);
  if (!textShown_) return;
  p.setFont(labelFont());
  p.setPen(look.foreground);
  p.drawText(QRectF(QPointF(glyphBox.right() + spacing_, shape.top()), shape.bottomRight()),
             Qt::AlignLeft | Qt::AlignVCenter, text_);
}
