#include "UI/Chat/MicButton.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "UI/Chat/DictationController.h"
#include "UI/Common/ChatGlyphs.h"

#include <QPainter>

#include <algorithm>

namespace {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(std::clamp(alpha, 0.0, 1.0) * c.alphaF());
  return c;
}

}  // namespace

MicButton::MicButton(DictationController* dictation, QWidget* parent)
    : QAbstractButton(parent),
      dictation_(dictation),
      pulse_(new AnimatedValue(1, this)),
      hover_(new AnimatedValue(0, this)),
      listening_(new AnimatedValue(dictation->isListening() ? 1 : 0, this)),
      level_(new AnimatedValue(dictation->level(), this)) {
  setObjectName(QStringLiteral("qorMicButton"));
  setFixedSize(25, 25);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  for (AnimatedValue* v : {pulse_, hover_, listening_, level_})
    connect(v, &AnimatedValue::changed, this, [this] { update(); });
  connect(dictation_, &DictationController::isListeningChanged, this, &MicButton::refresh);
  connect(dictation_, &DictationController::levelChanged, this,
          [this] { level_->to(dictation_->level(), MotionTiming::easeOut(0.09)); });
  refresh();
}

double MicButton::hoverLook() const { return hover_->value(); }
double MicButton::listeningLook() const { return listening_->value(); }
double MicButton::shownLevel() const { return level_->value(); }

double MicButton::pulseOpacity() const { return pulse_->value(); }

QString MicButton::symbol() const {
  return dictation_->isListening() ? QStringLiteral("waveform") : QStringLiteral("mic");
}

void MicButton::refresh() {
  const bool listening = dictation_->isListening();
  setToolTip(listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate"));
  setAccessibleName(toolTip());
  listening_->to(listening ? 1 : 0, MotionTiming::easeInOut(0.18));
  // Between 1 and 0.45 for as long as it listens; from where it is back to
  // 1 when it stops.
  if (listening)
    pulse_->swing(1, 0.45, MotionTiming::easeInOut(0.7));
  else
    pulse_->to(1, MotionTiming::easeOut(0.2));
  update();
}

void MicButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double listening = listening_->value();
  const double level = level_->value();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPointF centre = box.center();

  const double look = hover_->value();
  // Ring.
  if (listening > 0) {
    const double scale = 1 + level * 0.16;
    const double r = box.width() / 2 * scale - 0.5;
    p.setPen(QPen(withAlpha(QorColors::accent, (level * 0.5 + 0.28) * listening), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
  }
  // Disc.
  const QColor disc =
      Motion::mix(QorColors::white(0.07 * look), withAlpha(QorColors::accent, 0.13), listening);
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(box);
  // Symbol.
  const QColor colour =
      Motion::mix(QorColors::white(0.3 + (0.6 - 0.3) * look), QorColors::accent, listening);
  p.setOpacity(pulseOpacity());
  const double g = 10.5;
  ChatGlyphs::paint(p, symbol(), QRectF(centre.x() - g / 2, centre.y() - g / 2, g, g), colour, 1.3);
}

void MicButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  hover_->to(1, MotionTiming::easeInOut(0.14));
}

void MicButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  hover_->to(0, MotionTiming::easeInOut(0.14));
}
