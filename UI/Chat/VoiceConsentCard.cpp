#include "UI/Chat/VoiceConsentCard.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Takes/VoiceConsent.h"

#include <QLabel>
#include <QVBoxLayout>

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

// A caption line with 2 px between its wrapped lines.
void makeCaption(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<p style=\"line-height: %1px; margin: 0\">%2</p>")
                     .arg(QFontMetrics(label->font()).lineSpacing() + 2)
                     .arg(text.toHtmlEscaped()));
}

}  // namespace

VoiceConsentCard::VoiceConsentCard(VoiceConsent& consent, QWidget* parent)
    : RisingCard(kEyebrow, parent), consent_(consent) {
  setObjectName(QStringLiteral("qorVoiceConsentCard"));
  stack()->addWidget(textLine(kHeadline, QorFont::qorBody(), QorColors::fg));
  clip_ = textLine(QString(), QorFont::qorCaption(), QorColors::fg80);
  clip_->setObjectName(QStringLiteral("voiceConsentClip"));
  stack()->addWidget(clip_);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(7);
  for (const QString& line : kLines) {
    QLabel* caption = textLine(QString(), QorFont::qorCaption(), QorColors::fg60);
    makeCaption(caption, line);
    lines->addWidget(caption);
  }
  stack()->addLayout(lines);
  notNow_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Not now"), body());
  clone_ = new QorButton(QorButtonKind::primary, QStringLiteral("Clone my voice"), body());
  addButtons(notNow_, clone_);

  connect(notNow_, &QAbstractButton::clicked, this, [this] { consent_.resolve(false); });
  connect(clone_, &QAbstractButton::clicked, this, [this] { consent_.resolve(true); });

  connect(&consent_, &VoiceConsent::isPresentingChanged, this, &VoiceConsentCard::follow);
  follow();
}

void VoiceConsentCard::follow() {
  const bool asked = consent_.isPresenting();
  if (asked)
    clip_->setText(consent_.clipName().isEmpty()
                       ? QString()
                       : QStringLiteral("The sample comes from \u201c") + consent_.clipName() +
                             QStringLiteral("\u201d."));
  clip_->setVisible(asked && !consent_.clipName().isEmpty());
  if (asked == isShowing()) return;
  notNow_->setEnabled(asked);
  clone_->setEnabled(asked);
  present(asked);
}
