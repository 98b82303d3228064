#include "UI/Chat/RisingCard.h"

#include "Design/Motion.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "UI/Chat/SelectableText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kSide = 14;  // room left and right of the card in the column
constexpr int kBelow = 8;  // room below it
constexpr qreal kRadius = 12;
constexpr int kPadding = 14;

}  // namespace

RisingCard::RisingCard(const QString& eyebrow, QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  body_ = new QWidget(this);
  stack_ = new QVBoxLayout(body_);
  stack_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  stack_->setSpacing(10);
  auto* top = new QLabel(eyebrow, body_);
  QorEyebrowModifier::apply(*top);
  SelectableText::apply(*top);
  stack_->addWidget(top);
  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setEnabled(false);
  setGraphicsEffect(fade_);
  motion_ = new AnimatedValue(0, this);
  connect(motion_, &AnimatedValue::changed, this, &RisingCard::setShown);
  connect(motion_, &AnimatedValue::finished, this, [this] {
    if (!showing_) hide();
  });
  hide();
}

QLabel* RisingCard::textLine(const QString& text, const QFont& font, const QColor& colour) const {
  auto* label = new QLabel(text, body_);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  SelectableText::apply(*label);
  return label;
}

void RisingCard::addButtons(QorButton* notNow, QorButton* primary) {
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(notNow, 0, Qt::AlignVCenter);
  buttons->addWidget(primary, 0, Qt::AlignVCenter);
  stack_->addLayout(buttons);
}

void RisingCard::present(bool shown) {
  if (shown == showing_) return;
  showing_ = shown;
  if (shown) show();
  motion_->to(shown ? 1.0 : 0.0, MotionTiming::easeOut(kAnimationMs / 1000.0));
}

void RisingCard::relayout() {
  updateGeometry();
  place();
}

void RisingCard::setShown(double progress) {
  progress_ = progress;
  fade_->setOpacity(progress);
  fade_->setEnabled(progress < 1);
  relayout();
}

void RisingCard::place() {
  // Rising from the bottom edge: the body keeps its full height and sits on
  // the card's bottom (in a column too short for all of it, the top gives
  // way and the buttons stay), so the card's growing height reveals it from
  // there.
  const int w = std::max(0, width() - 2 * kSide);
  const int full = body_->heightForWidth(w);
  body_->setGeometry(kSide, height() - kBelow - full, w, full);
  update();
}

void RisingCard::resizeEvent(QResizeEvent*) { place(); }

int RisingCard::heightForWidth(int width) const {
  const int full = body_->heightForWidth(std::max(0, width - 2 * kSide)) + kBelow;
  return int(std::lround(full * progress_));
}

QSize RisingCard::sizeHint() const {
  const int w = std::max(280, width());
  return {w, heightForWidth(w)};
}

QSize RisingCard::minimumSizeHint() const { return sizeHint(); }

void RisingCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(body_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(shape, QorColors::raised);
  p.strokePath(shape, QPen(QorColors::borderFaint, 1));
}
