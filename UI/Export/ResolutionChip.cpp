#include "UI/Export/ResolutionChip.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/EasedValue.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr double kPadV = 8, kSpacing = 2, kRadius = 9, kMinPadH = 6;

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(float(colour.alphaF() * alpha));
  return colour;
}
}  // namespace

ResolutionChip::ResolutionChip(const QString& label, const QString& sub, bool isSelected,
                               QWidget* parent)
    : QAbstractButton(parent),
      label_(label),
      sub_(sub),
      isSelected_(isSelected),
      hover_(new EasedValue(*this, 0, kAnimationMs)) {
  setAccessibleName(label);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ResolutionChip::setSub(const QString& sub) {
  if (sub_ == sub) return;
  sub_ = sub;
  updateGeometry();
  update();
}

void ResolutionChip::setSelected(bool selected) {
  if (isSelected_ == selected) return;
  isSelected_ = selected;
  update();
}

QColor ResolutionChip::backgroundColour() const {
  return isSelected_ ? QorColors::cream : QorColors::white(hovered_ ? 0.07 : 0.045);
}

QColor ResolutionChip::labelColour() const {
  return isSelected_ ? QorColors::ink : QorColors::fg60;
}

QColor ResolutionChip::subColour() const {
  return isSelected_ ? withAlpha(QorColors::ink, 0.6) : QorColors::fg30;
}

QSize ResolutionChip::sizeHint() const {
  const QFontMetricsF label(QorFont::qorBodyEmphasis());
  const QFontMetricsF sub(QorFont::qorMicro());
  const double width =
      std::max(label.horizontalAdvance(label_), sub.horizontalAdvance(sub_)) + 2 * kMinPadH;
  return {int(std::ceil(width)),
          int(std::ceil(label.height() + kSpacing + sub.height() + 2 * kPadV))};
}

void ResolutionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill =
      isSelected_ ? QorColors::cream : QorColors::white(0.045 + 0.025 * hover_->value());
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);

  const QFontMetricsF label(QorFont::qorBodyEmphasis());
  const QFontMetricsF sub(QorFont::qorMicro());
  const double top = height() / 2.0 - (label.height() + kSpacing + sub.height()) / 2;
  p.setFont(QorFont::qorBodyEmphasis());
  p.setPen(labelColour());
  p.drawText(QRectF(0, top, width(), label.height()), Qt::AlignCenter, label_);
  p.setFont(QorFont::qorMicro());
  p.setPen(subColour());
  p.drawText(QRectF(0, top + label.height() + kSpacing, width(), sub.height()), Qt::AlignCenter,
             sub_);
}

void ResolutionChip::enterEvent(QEnterEvent*) {
  hovered_ = true;
  hover_->setTarget(1);
}

void ResolutionChip::leaveEvent(QEvent*) {
  hovered_ = false;
  hover_->setTarget(0);
}
