#include "UI/Export/ExportArrowButton.h"

#include "UI/Export/ExportGlyphs.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
const QString kExport = QStringLiteral("Export");
}

ExportArrowButton::ExportArrowButton(QWidget* parent)
    : QorButton(QorButtonKind::primary, QString(), parent) {
  setAccessibleName(kExport);
}

QSizeF ExportArrowButton::arrowLabelSize() const {
  const QFontMetricsF metrics(buttonLook(kind(), {}).font);
  return {metrics.horizontalAdvance(kExport) + kSpacing + kGlyph,
          std::max(metrics.height(), kGlyph)};
}

QSize ExportArrowButton::sizeHint() const {
  const QSizeF label = arrowLabelSize();
  return QSize(int(std::ceil(label.width())), int(std::ceil(label.height())))
      .grownBy(buttonLook(kind(), {}).padding)
      .grownBy(QMargins(kPrimaryRoom, kPrimaryRoom, kPrimaryRoom, kPrimaryRoom));
}

void ExportArrowButton::paintArrowLabel(QPainter& p, const ButtonLook& look) const {
  const QFontMetricsF metrics(look.font);
  const QRectF shape = shapeRect();
  const double left = shape.center().x() - arrowLabelSize().width() / 2;
  const double textWidth = metrics.horizontalAdvance(kExport);
  p.setFont(look.font);
  p.setPen(look.foreground);
  p.drawText(QRectF(left, shape.top(), textWidth + 1, shape.height()),
             Qt::AlignLeft | Qt::AlignVCenter, kExport);
  const QRectF glyph(left + textWidth + kSpacing, shape.center().y() - kGlyph / 2, kGlyph, kGlyph);
  ExportGlyphs::paint(p, ExportGlyphs::Symbol::arrowUpRight, glyph, look.foreground, 1.6);
}

void ExportArrowButton::paintEvent(QPaintEvent* event) {
  QorButton::paintEvent(event);  // the shape; its own text is empty
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(shownLook().opacity);
  paintArrowLabel(p, shownLook());
}
