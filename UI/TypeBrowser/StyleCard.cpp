#include "UI/TypeBrowser/StyleCard.h"

#include "Design/QorColors.h"
#include "Engine/Typography/QorFonts.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

StyleCard::StyleCard(TextStyles::Style style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
  // The name in full (the card may cut it), then what the style is for.
  setToolTip(style_.description.isEmpty() ? style_.name : style_.name + u'\n' + style_.description);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(style_.name);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StyleCard::setCurrent(bool on) {
  if (current_ == on) return;
  current_ = on;
  update();
}

std::optional<QString> StyleCard::previewFamily() const {
  const QJsonValue font = style_.defaults.value(QLatin1String("font"));
  return font.isString() ? std::optional<QString>(font.toString()) : std::nullopt;
}

QFont StyleCard::previewFont() const {
  QFont font = QApplication::font();
  font.setPointSizeF(20);
  const std::optional<QString> family = previewFamily();
  if (family && (ready_ || QorFonts::isAvailable(*family))) {
    font.setFamilies({*family});
    font.setWeight(QFont::Normal);
  } else {
    font.setWeight(QFont::DemiBold);
  }
  return font;
}

QSize StyleCard::sizeHint() const { return {240, int(QFontMetricsF(previewFont()).height()) + 18}; }

void StyleCard::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  if (ready_ || readying_) return;
  const std::optional<QString> family = previewFamily();
  if (family && !QorFonts::isAvailable(*family))
    makeReady(*family);  // runs on by itself
  else
    ready_ = true;
}

QCoro::Task<void> StyleCard::makeReady(QString family) {
  QPointer<StyleCard> self(this);
  readying_ = true;
  QCoro::Task<QorFonts::Ensured> ensuring = QorFonts::ensure(family, {400, 700}, false);
  co_await std::move(ensuring);
  if (!self) co_return;
  readying_ = false;
  ready_ = true;
  updateGeometry();
  update();
}

void StyleCard::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void StyleCard::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void StyleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 9, 9);
  QColor fill = current_ ? QorColors::accent : QorColors::white(hovered_ ? 0.07 : 0.03);
  if (current_) fill.setAlphaF(0.12);
  p.fillPath(shape, fill);
  if (current_) {
    QColor edge = QorColors::accent;
    edge.setAlphaF(0.4);
    p.setPen(QPen(edge, 1));
    p.drawPath(shape);
  }
  const QRectF content = QRectF(rect()).adjusted(10, 9, -10, -9);
  const qreal markWidth = current_ ? 16 : 0;
  const QRectF text = content.adjusted(0, 0, -(markWidth + (current_ ? 6 : 0)), 0);
  QFont font = previewFont();
  const qreal full = QFontMetricsF(font).horizontalAdvance(style_.name);
  if (full > text.width() && full > 0)
    font.setPointSizeF(font.pointSizeF() * std::max(0.7, text.width() / full));
  p.setFont(font);
  p.setPen(QorColors::fg);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(style_.name, Qt::ElideRight, text.width()));
  if (current_) {
    const QPointF c(content.right() - markWidth / 2, content.center().y());
    p.setPen(QPen(QorColors::accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(c + QPointF(-4, 0));
    tick.lineTo(c + QPointF(-1.2, 3));
    tick.lineTo(c + QPointF(4.5, -3.5));
    p.drawPath(tick);
  }
}
