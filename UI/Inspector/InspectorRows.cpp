#include "UI/Inspector/InspectorRows.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kRowMs = 130;

int captionHeight() { return QFontMetrics(QorFont::qorCaption()).height(); }

}  // namespace

PunchIn::PunchIn(const QString& label, QWidget* parent) : KitButton(kRowMs, parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
}

QSize PunchIn::sizeHint() const { return {200, captionHeight() + 1}; }

void PunchIn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0, 1, 0, 0);
  p.setFont(QorFont::qorCaption());
  p.setPen(mixColor(QorColors::fg45, QorColors::fg, hoverMix()));
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text());
  const double shift = 2 * hoverMix();
  const QRectF box(r.right() - 8 - 2 + shift, r.center().y() - 4, 6, 8);
  InspectorGlyphs::paint(p, InspectorGlyphs::Symbol::chevronRight, box, QorColors::fg30, 1.5);
}

ResetRow::ResetRow(const QString& label, QWidget* parent) : KitButton(kRowMs, parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
}

QSize ResetRow::sizeHint() const { return {200, captionHeight() + 16}; }

void ResetRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(QorFont::qorCaption());
  p.setPen(mixColor(QorColors::fg45, QorColors::error, hoverMix()));
  p.drawText(rect(), Qt::AlignCenter, text());
}

ActionRow::ActionRow(const QString& label, InspectorGlyphs::Symbol icon, bool disabled,
                     QWidget* parent)
    : KitButton(kRowMs, parent), icon_(icon) {
  setText(label);
  setEnabled(!disabled);
  setCursor(Qt::PointingHandCursor);
}

QSize ActionRow::sizeHint() const { return {200, std::max(captionHeight(), 14)}; }

void ActionRow::changeEvent(QEvent* event) {
  KitButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

void ActionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(isEnabled() ? 1.0 : 0.4);
  const double mix = isEnabled() ? hoverMix() : 0.0;
  const QRectF box(1, (height() - 11) / 2.0, 11, 11);
  InspectorGlyphs::paint(p, icon_, box, mixColor(QorColors::fg45, QorColors::accent, mix), 1.1);
  p.setFont(QorFont::qorCaption());
  p.setPen(mixColor(QorColors::fg60, QorColors::fg, mix));
  p.drawText(QRectF(box.right() + 9, 0, width() - box.right() - 9, height()),
             Qt::AlignLeft | Qt::AlignVCenter, text());
}

QorToggleRow::QorToggleRow(const QString& label, bool isOn, QWidget* parent)
    : QAbstractButton(parent), isOn_(isOn), position_(isOn ? 1 : 0) {
  setText(label);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(160);
  slide_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    position_ = v.toDouble();
    update();
  });
}

void QorToggleRow::setOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  slide_->stop();
  slide_->setStartValue(position_);
  slide_->setEndValue(on ? 1.0 : 0.0);
  slide_->start();
}

QSize QorToggleRow::sizeHint() const { return {200, 17}; }

void QorToggleRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::fg60);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  const QRectF capsule(width() - 30, (height() - 17) / 2.0, 30, 17);
  p.setPen(Qt::NoPen);
  p.setBrush(mixColor(QorColors::white(0.1),
                      QColor::fromRgbF(QorColors::accent.redF(), QorColors::accent.greenF(),
                                       QorColors::accent.blueF(), 0.9f),
                      position_));
  p.drawRoundedRect(capsule, 8.5, 8.5);
  p.setBrush(QorColors::cream);
  const double x = capsule.left() + 2 + position_ * (30 - 4 - 13);
  p.drawEllipse(QRectF(x, capsule.top() + 2, 13, 13));
}
