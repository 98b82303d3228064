#include "UI/Inspector/KnobColorRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorTheme.h"
#include "UI/Inspector/QorColorRow.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

KnobColorOpener::KnobColorOpener(const QString& hex, QWidget* parent)
    : KitButton(120, parent), hex_(hex) {
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, &KnobColorOpener::toggle);
}

void KnobColorOpener::setHex(const QString& hex) {
  hex_ = hex;
  if (!toolTip().isEmpty()) setToolTip(hex.toUpper());  // the chip names its colour
  if (QorColorRow* row = colorRow()) row->setHex(hex);
  update();
}

QorColorRow* KnobColorOpener::colorRow() const {
  return popover_ ? popover_->findChild<QorColorRow*>() : nullptr;
}

void KnobColorOpener::toggle() {
  if (isPresented()) {
    popover_->close();
    return;
  }
  QFrame* frame = QorTheme::raisedPopup(this);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(12, 12, 12, 12);
  auto* row = new QorColorRow(hex_, frame);
  connect(row, &QorColorRow::changed, this, &KnobColorOpener::changed);
  column->addWidget(row);
  frame->setFixedWidth(216);
  frame->adjustSize();
  QorTheme::placePopover(*frame, *this, QorTheme::PopoverSide::below,
                         QorTheme::PopoverAlign::leading);
  popover_ = frame;
  frame->show();
}

void KnobColorOpener::paintSwatch(QPainter& p, const QRectF& box, double radius) const {
  QColor outline = QorColors::accent;
  outline.setAlphaF(0.7f);
  p.setBrush(swatchColor(hex_));
  p.setPen(QPen(mixColor(QorColors::border, outline, hoverMix()), 1));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

KnobColorRow::KnobColorRow(const QString& label, const QString& hex, QWidget* parent)
    : KnobColorOpener(hex, parent), label_(label) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KnobColorRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(QorFont::qorMicro());
  p.setPen(QorColors::fg45);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, label_);
  const QRectF swatch(width() - 26, (height() - 17) / 2.0, 26, 17);
  paintSwatch(p, swatch, 5);
  p.setFont(QorFont::qorMono());
  p.setPen(mixColor(QorColors::fg30, QorColors::fg60, hoverMix()));
  p.drawText(QRectF(0, 0, swatch.left() - 7, height()), Qt::AlignRight | Qt::AlignVCenter,
             hex().toUpper());
}

KnobColorChip::KnobColorChip(const QString& hex, QWidget* parent) : KnobColorOpener(hex, parent) {
  setFixedSize(sizeHint());
  setToolTip(hex.toUpper());
}

void KnobColorChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintSwatch(p, QRectF(rect()), 4);
}
