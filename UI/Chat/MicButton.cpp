#include "UI/Chat/MicButton.h"

#include "Design/QorColors.h"
#include "UI/Chat/ChatGlyphs.h"
#include "UI/Chat/DictationController.h"

#include <QPainter>

#include <algorithm>

namespace {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(std::clamp(alpha, 0.0, 1.0) * c.alphaF());
  return c;
}

}  // namespace

MicButton::MicButton(DictationController* dictation, QWidget* parent)
    : QAbstractButton(parent), dictation_(dictation) {
  setObjectName(QStringLiteral("qorMicButton"));
  setFixedSize(25, 25);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  pulseAnimation_.setStartValue(1.0);
  pulseAnimation_.setEndValue(0.45);
  pulseAnimation_.setDuration(700);
  pulseAnimation_.setEasingCurve(QEasingCurve::InOutSine);
  connect(&pulseAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    pulse_ = v.toDouble();
    update();
  });
  // Fade between 1 and 0.45 and back, for as long as it listens.
  connect(&pulseAnimation_, &QVariantAnimation::finished, this, [this] {
    if (!dictation_->isListening()) return;
    pulseAnimation_.setDirection(pulseAnimation_.direction() == QAbstractAnimation::Forward
                                     ? QAbstractAnimation::Backward
                                     : QAbstractAnimation::Forward);
    pulseAnimation_.start();
  });
  hoverAnimation_.setDuration(140);
  hoverAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
  connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    hoverLook_ = v.toDouble();
    update();
  });
  connect(dictation_, &DictationController::isListeningChanged, this, &MicButton::refresh);
  connect(dictation_, &DictationController::levelChanged, this, [this] { update(); });
  refresh();
}

QString MicButton::symbol() const {
  return dictation_->isListening() ? QStringLiteral("waveform") : QStringLiteral("mic");
}

void MicButton::refresh() {
  const bool listening = dictation_->isListening();
  setToolTip(listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate"));
  setAccessibleName(toolTip());
  pulseAnimation_.stop();
  if (listening) {
    pulseAnimation_.setDirection(QAbstractAnimation::Forward);
    pulseAnimation_.start();
  } else {
    pulse_ = 1;
  }
  update();
}

void MicButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool listening = dictation_->isListening();
  const double level = dictation_->level();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPointF centre = box.center();

  // Ring.
  if (listening) {
    const double scale = 1 + level * 0.16;
    const double r = box.width() / 2 * scale - 0.5;
    p.setPen(QPen(withAlpha(QorColors::accent, level * 0.5 + 0.28), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
  }
  // Disc.
  const QColor disc =
      listening ? withAlpha(QorColors::accent, 0.13) : QorColors::white(0.07 * hoverLook_);
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(box);
  // Symbol.
  const QColor colour =
      listening ? QorColors::accent : QorColors::white(0.3 + (0.6 - 0.3) * hoverLook_);
  p.setOpacity(pulse_);
  const double g = 10.5;
  ChatGlyphs::paint(p, symbol(), QRectF(centre.x() - g / 2, centre.y() - g / 2, g, g), colour, 1.3);
}

void MicButton::animateHover() {
  hoverAnimation_.stop();
  hoverAnimation_.setStartValue(hoverLook_);
  hoverAnimation_.setEndValue(hovered_ ? 1.0 : 0.0);
  hoverAnimation_.start();
}

void MicButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  animateHover();
}

void MicButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  animateHover();
}
