#include "UI/Export/FormatRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/EasedValue.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kPadH = 11, kPadV = 7, kSpacing = 11, kRing = 13, kDot = 6, kRadius = 9;
constexpr double kTextGap = 1;

QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

double fillOpacity(double selected, double hovered) {
  return selected * 0.05 + (1 - selected) * hovered * 0.035;
}

}  // namespace

FormatTexts FormatTexts::of(Exporter::Format format) {
  const QString tag = QStringLiteral(".") + Exporter::fileExtension(format);
  switch (format) {
    case Exporter::Format::mp4H264:
      return {QStringLiteral("MP4"), QStringLiteral("H.264 \u00B7 plays everywhere"), tag};
    case Exporter::Format::hevc:
      return {QStringLiteral("MP4 \u00B7 HEVC"), QStringLiteral("H.265 \u00B7 smaller files"), tag};
    case Exporter::Format::movH264:
      return {QStringLiteral("MOV"), QStringLiteral("H.264 \u00B7 QuickTime"), tag};
    case Exporter::Format::prores422:
      return {QStringLiteral("ProRes 422"), QStringLiteral("MOV \u00B7 for finishing"), tag};
    case Exporter::Format::audioM4A:
      return {QStringLiteral("Audio only"), QStringLiteral("M4A \u00B7 sound only"), tag};
  }
  return {};
}

FormatRow::FormatRow(Exporter::Format format, bool isSelected, QWidget* parent)
    : QAbstractButton(parent),
      format_(format),
      isSelected_(isSelected),
      selection_(new EasedValue(*this, isSelected ? 1 : 0, kAnimationMs)),
      hover_(new EasedValue(*this, 0, kAnimationMs)) {
  setAccessibleName(FormatTexts::of(format).title);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FormatRow::setSelected(bool selected) {
  if (isSelected_ == selected) return;
  isSelected_ = selected;
  selection_->setTarget(selected ? 1 : 0);
}

QColor FormatRow::backgroundColour() const {
  return QorColors::white(fillOpacity(isSelected_ ? 1 : 0, hovered_ ? 1 : 0));
}

QColor FormatRow::ringColour() const {
  return isSelected_ ? QorColors::accent : QorColors::white(0.18);
}

QColor FormatRow::tagColour() const { return isSelected_ ? QorColors::fg45 : QorColors::fg20; }

QSize FormatRow::sizeHint() const {
  const QFontMetricsF title(QorFont::qorBodyEmphasis());
  const QFontMetricsF sub(QorFont::qorMicro());
  const FormatTexts texts = FormatTexts::of(format_);
  const double width =
      2 * kPadH + kRing + kSpacing +
      std::max(title.horizontalAdvance(texts.title), sub.horizontalAdvance(texts.subtitle)) +
      kSpacing + QFontMetricsF(QorFont::qorMono()).horizontalAdvance(texts.extensionTag);
  const double height = std::max(kRing, title.height() + kTextGap + sub.height()) + 2 * kPadV;
  return {int(std::ceil(width)), int(std::ceil(height))};
}

void FormatRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double sel = selection_->value();
  const QColor fill = QorColors::white(fillOpacity(sel, hover_->value()));
  if (fill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
  }
  const QRectF content = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);

  // The radio mark: the ring drawn inside its 13-point frame, then the dot.
  const QRectF ring(content.left(), content.center().y() - kRing / 2, kRing, kRing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(mix(QorColors::white(0.18), QorColors::accent, sel), 1.5));
  p.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
  if (sel > 0) {
    QColor dot = QorColors::accent;
    dot.setAlphaF(float(sel));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    QRectF d(0, 0, kDot, kDot);
    d.moveCenter(ring.center());
    p.drawEllipse(d);
  }

  const FormatTexts texts = FormatTexts::of(format_);
  const QFontMetricsF title(QorFont::qorBodyEmphasis());
  const QFontMetricsF sub(QorFont::qorMicro());
  const double left = ring.right() + kSpacing;
  const double top = content.center().y() - (title.height() + kTextGap + sub.height()) / 2;
  p.setFont(QorFont::qorBodyEmphasis());
  p.setPen(QorColors::fg);
  p.drawText(QRectF(left, top, content.right() - left, title.height()),
             Qt::AlignLeft | Qt::AlignVCenter, texts.title);
  p.setFont(QorFont::qorMicro());
  p.setPen(QorColors::fg45);
  p.drawText(QRectF(left, top + title.height() + kTextGap, content.right() - left, sub.height()),
             Qt::AlignLeft | Qt::AlignVCenter, texts.subtitle);
  p.setFont(QorFont::qorMono());
  p.setPen(mix(QorColors::fg20, QorColors::fg45, sel));
  p.drawText(content, Qt::AlignRight | Qt::AlignVCenter, texts.extensionTag);
}

void FormatRow::enterEvent(QEnterEvent*) {
  hovered_ = true;
  hover_->setTarget(1);
}

void FormatRow::leaveEvent(QEvent*) {
  hovered_ = false;
  hover_->setTarget(0);
}
