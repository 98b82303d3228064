#include "UI/Chat/VoiceConsentCard.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Engine/Takes/VoiceConsent.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

const QString VoiceConsentCard::kEyebrow = QStringLiteral("learn your voice");
const QString VoiceConsentCard::kHeadline =
    QStringLiteral("qor wants to speak fixes in your voice");
const QStringList VoiceConsentCard::kLines = {
    QStringLiteral("A clean minute of speech from your clip becomes a voice this project can speak "
                   "with \u2014 typed corrections, filled gaps, narration."),
    QStringLiteral("Only clone a voice you have the right to use \u2014 normally, your own."),
    QStringLiteral("Revoke any time in Settings; the voice stops being usable immediately."),
};

namespace {

constexpr int kSide = 14;  // room left and right of the card in the column
constexpr int kBelow = 8;  // room below it
constexpr int kPadding = 14;
constexpr qreal kRadius = 12;

QLabel* textLine(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

// A caption line with 2 px between its wrapped lines.
QLabel* captionLine(const QString& text, QWidget* parent) {
  QLabel* label = textLine(QString(), QorFont::qorCaption(), QorColors::fg60, parent);
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<p style=\"line-height: %1px; margin: 0\">%2</p>")
                     .arg(QFontMetrics(label->font()).lineSpacing() + 2)
                     .arg(text.toHtmlEscaped()));
  return label;
}

}  // namespace

VoiceConsentCard::VoiceConsentCard(VoiceConsent& consent, QWidget* parent)
    : QWidget(parent), consent_(consent) {
  setObjectName(QStringLiteral("qorVoiceConsentCard"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  body_ = new QWidget(this);
  auto* stack = new QVBoxLayout(body_);
  stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  stack->setSpacing(10);
  auto* eyebrow = new QLabel(kEyebrow, body_);
  QorEyebrowModifier::apply(*eyebrow);
  stack->addWidget(eyebrow);
  stack->addWidget(textLine(kHeadline, QorFont::qorBody(), QorColors::fg, body_));
  clip_ = textLine(QString(), QorFont::qorCaption(), QorColors::fg80, body_);
  clip_->setObjectName(QStringLiteral("voiceConsentClip"));
  stack->addWidget(clip_);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(7);
  for (const QString& line : kLines) lines->addWidget(captionLine(line, body_));
  stack->addLayout(lines);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  notNow_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Not now"), body_);
  clone_ = new QorButton(QorButtonKind::primary, QStringLiteral("Clone my voice"), body_);
  buttons->addWidget(notNow_, 0, Qt::AlignVCenter);
  buttons->addWidget(clone_, 0, Qt::AlignVCenter);
  stack->addLayout(buttons);

  connect(notNow_, &QAbstractButton::clicked, this, [this] { consent_.resolve(false); });
  connect(clone_, &QAbstractButton::clicked, this, [this] { consent_.resolve(true); });

  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setEnabled(false);
  setGraphicsEffect(fade_);
  motion_ = new QVariantAnimation(this);
  motion_->setDuration(kAnimationMs);
  motion_->setEasingCurve(QEasingCurve::OutCubic);
  connect(motion_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { setShown(v.toDouble()); });
  connect(motion_, &QAbstractAnimation::finished, this, [this] {
    if (!showing_) hide();
  });
  connect(&consent_, &VoiceConsent::isPresentingChanged, this, &VoiceConsentCard::follow);
  hide();
  follow();
}

void VoiceConsentCard::follow() {
  const bool present = consent_.isPresenting();
  if (present)
    clip_->setText(consent_.clipName().isEmpty()
                       ? QString()
                       : QStringLiteral("The sample comes from \u201c") + consent_.clipName() +
                             QStringLiteral("\u201d."));
  clip_->setVisible(present && !consent_.clipName().isEmpty());
  if (present == showing_) return;
  showing_ = present;
  notNow_->setEnabled(present);
  clone_->setEnabled(present);
  motion_->stop();
  if (present) show();
  motion_->setStartValue(progress_);
  motion_->setEndValue(present ? 1.0 : 0.0);
  motion_->setDuration(
      int(std::lround(kAnimationMs * std::abs((present ? 1.0 : 0.0) - progress_))));
  motion_->start();
}

void VoiceConsentCard::setShown(double progress) {
  progress_ = progress;
  fade_->setOpacity(progress);
  fade_->setEnabled(progress < 1);
  updateGeometry();
  place();
}

void VoiceConsentCard::place() {
  // Rising from the bottom edge: the body keeps its full height and sits on
  // the card's bottom (in a column too short for all of it, the top gives
  // way and the buttons stay), so the card's growing height reveals it from
  // there.
  const int w = std::max(0, width() - 2 * kSide);
  const int full = body_->heightForWidth(w);
  body_->setGeometry(kSide, height() - kBelow - full, w, full);
  update();
}

void VoiceConsentCard::resizeEvent(QResizeEvent*) { place(); }

int VoiceConsentCard::heightForWidth(int width) const {
  const int full = body_->heightForWidth(std::max(0, width - 2 * kSide)) + kBelow;
  return int(std::lround(full * progress_));
}

QSize VoiceConsentCard::sizeHint() const {
  const int w = std::max(280, width());
  return {w, heightForWidth(w)};
}

QSize VoiceConsentCard::minimumSizeHint() const { return sizeHint(); }

void VoiceConsentCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(body_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(shape, QorColors::raised);
  p.strokePath(shape, QPen(QorColors::borderFaint, 1));
}
