#include "UI/Inspector/QorSliderRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

int headerHeight() { return QFontMetrics(QorFont::qorMicro()).height(); }

QFont valueFont() {
  QFont f = QorFont::qorMicro();
  f.setStyleStrategy(QFont::PreferDefault);
  return f;  // monospaced: every digit has the same width
}

}  // namespace

QorSliderRow::QorSliderRow(Options options, QorSliderBinding value, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      value_(std::make_shared<const QorSliderBinding>(std::move(value))) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  knobAnimation_ = new QVariantAnimation(this);
  knobAnimation_->setDuration(120);
  knobAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(knobAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    knob_ = v.toDouble();
    update();
  });
  setDisabled(options_.disabled);
}

void QorSliderRow::setBinding(QorSliderBinding value) {
  value_ = std::make_shared<const QorSliderBinding>(std::move(value));
}

void QorSliderRow::setDisabled(bool disabled) {
  options_.disabled = disabled;
  setEnabled(!disabled);
  if (disabled && dragBase_) endDrag();
  update();
}

QSize QorSliderRow::sizeHint() const { return {220, headerHeight() + 5 + kBandHeight}; }

double QorSliderRow::fraction(double x, double lower, double upper) {
  const double span = upper - lower;
  if (!(span > 0)) return 0;
  return (std::min(upper, std::max(lower, x)) - lower) / span;
}

QString QorSliderRow::percentText(double x) {
  if (std::isnan(x)) return QStringLiteral("\u2013%");
  const double percent = std::clamp(x * 100, -1e15, 1e15);
  return QString::number(static_cast<long long>(std::trunc(percent))) + QLatin1Char('%');
}

double QorSliderRow::current() const {
  const std::shared_ptr<const QorSliderBinding> b = value_;
  return b->get ? b->get() : options_.neutral;
}

QString QorSliderRow::valueText() const {
  const double v = current();
  if (options_.display) return options_.display(v);
  return QString::asprintf(options_.format.toUtf8().constData(), v);
}

QColor QorSliderRow::valueColor() const {
  return std::abs(current() - options_.neutral) > 0.001 ? QorColors::fg80 : QorColors::fg30;
}

QRectF QorSliderRow::bandRect() const {
  return QRectF(0, headerHeight() + 5, width(), kBandHeight);
}

QRectF QorSliderRow::labelRect() const {
  const QFontMetrics m(QorFont::qorMicro());
  return QRectF(0, 0, m.horizontalAdvance(options_.label), headerHeight());
}

QRectF QorSliderRow::fillRect() const {
  const QRectF band = bandRect();
  const double w = band.width();
  const double vf = fraction(current(), options_.lower, options_.upper);
  const double nf = fraction(options_.neutral, options_.lower, options_.upper);
  return QRectF(std::min(nf, vf) * w, band.center().y() - 1.5, std::abs(vf - nf) * w, 3);
}

double QorSliderRow::knobCenterX() const {
  return fraction(current(), options_.lower, options_.upper) * bandRect().width();
}

void QorSliderRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(options_.disabled ? 0.4 : 1.0);
  const int header = headerHeight();
  p.setFont(QorFont::qorMicro());
  p.setPen(QorColors::fg45);
  p.drawText(QRectF(0, 0, width(), header), Qt::AlignLeft | Qt::AlignVCenter, options_.label);
  p.setFont(valueFont());
  p.setPen(valueColor());
  p.drawText(QRectF(0, 0, width(), header), Qt::AlignRight | Qt::AlignVCenter, valueText());

  const QRectF band = bandRect();
  const double cy = band.center().y();
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(0.09));
  p.drawRoundedRect(QRectF(0, cy - 1.5, band.width(), 3), 1.5, 1.5);
  const QRectF fill = fillRect();
  if (fill.width() > 0) {
    QColor accent = QorColors::accent;
    accent.setAlphaF(0.85f);
    p.setBrush(accent);
    p.drawRoundedRect(fill, 1.5, 1.5);
  }
  const double x = knobCenterX();
  p.setBrush(QColor(0, 0, 0, 128));
  p.drawEllipse(QPointF(x, cy + 1), knob_ / 2 + 0.5, knob_ / 2 + 0.5);
  p.setBrush(QorColors::cream);
  p.drawEllipse(QPointF(x, cy), knob_ / 2, knob_ / 2);
}

void QorSliderRow::dragTo(double x) {
  if (!dragBase_) {
    dragStartValue_ = current();
    const std::shared_ptr<const QorSliderBinding> b = value_;
    dragBase_ = b->beginBase ? b->beginBase() : ProjectState();
    followKnob();
  }
  double t = x / bandRect().width();
  if (std::isnan(t)) t = 0;
  t = std::clamp(t, 0.0, 1.0);
  const std::shared_ptr<const QorSliderBinding> b = value_;
  if (b->set) b->set(options_.lower + (options_.upper - options_.lower) * t);
  update();
}

void QorSliderRow::endDrag() {
  if (dragBase_) {
    const double c = current();
    const std::shared_ptr<const QorSliderBinding> b = value_;
    if ((!dragStartValue_ || c != *dragStartValue_) && b->commit) b->commit(*dragBase_);
  }
  dragBase_.reset();
  dragStartValue_.reset();
  followKnob();
  update();
}

void QorSliderRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedInBand_ = bandRect().contains(event->position());
  if (pressedInBand_) dragTo(event->position().x());
}

void QorSliderRow::mouseMoveEvent(QMouseEvent* event) {
  if (pressedInBand_ && (event->buttons() & Qt::LeftButton)) dragTo(event->position().x());
}

void QorSliderRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (pressedInBand_) endDrag();
  pressedInBand_ = false;
}

void QorSliderRow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!labelRect().contains(event->position())) {
    // The second press of a double click on the band is a new drag.
    mousePressEvent(event);
    return;
  }
  const ProjectState base = value_->beginBase ? value_->beginBase() : ProjectState();
  if (const std::shared_ptr<const QorSliderBinding> b = value_; b->set) b->set(options_.neutral);
  if (const std::shared_ptr<const QorSliderBinding> b = value_; b->commit) b->commit(base);
  update();
}

void QorSliderRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  followKnob();
}

void QorSliderRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  followKnob();
}

void QorSliderRow::followKnob() {
  const double target = (hovered_ || dragBase_) ? 12 : 9;
  if (knobAnimation_->endValue().toDouble() == target &&
      knobAnimation_->state() == QAbstractAnimation::Running)
    return;
  knobAnimation_->stop();
  if (knob_ == target) return;
  knobAnimation_->setStartValue(knob_);
  knobAnimation_->setEndValue(target);
  knobAnimation_->start();
}
