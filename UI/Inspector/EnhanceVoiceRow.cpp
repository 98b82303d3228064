#include "UI/Inspector/EnhanceVoiceRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "UI/Inspector/InspectorRows.h"

#include <QLabel>
#include <QVBoxLayout>

EnhanceVoiceRow::EnhanceVoiceRow(EnhanceTakes& takes, const QUuid& clipID, QWidget* parent)
    : QWidget(parent), takes_(&takes), clipID_(clipID) {
  setObjectName(QStringLiteral("enhanceVoice"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  // Two rows, one shown: the label and its symbol are fixed per row.
  button_ = new ActionRow(QStringLiteral("Enhance voice"), InspectorGlyphs::Symbol::waveform, false,
                          this);
  button_->setObjectName(QStringLiteral("enhanceButton"));
  adjust_ = new ActionRow(QStringLiteral("Adjust enhancement"), InspectorGlyphs::Symbol::waveform,
                          false, this);
  adjust_->setObjectName(QStringLiteral("adjustButton"));
  column->addWidget(button_);
  column->addWidget(adjust_);
  text_ = QorLabel::make(kHelp, QorFont::qorMicro(), QorColors::fg45, this);
  text_->setObjectName(QStringLiteral("enhanceText"));
  text_->setWordWrap(true);
  column->addWidget(text_);
  connect(button_, &QAbstractButton::clicked, this, &EnhanceVoiceRow::press);
  connect(adjust_, &QAbstractButton::clicked, this, &EnhanceVoiceRow::press);
  connect(&takes, &EnhanceTakes::jobsChanged, this, &EnhanceVoiceRow::showState);
  showState();
}

void EnhanceVoiceRow::setClipID(const QUuid& clipID) {
  if (clipID == clipID_) return;
  clipID_ = clipID;
  working_ = false;
  problem_.reset();
  showState();
}

bool EnhanceVoiceRow::isWorking() const {
  return working_ || (takes_ && takes_->isEnhancing(clipID_));
}

void EnhanceVoiceRow::press() {
  if (!takes_ || isWorking()) return;
  problem_.reset();
  if (const std::optional<QUuid> group = takes_->groupID(clipID_)) {
    NotificationHub::shared().post(QStringLiteral("qor.enhanceAudition"),
                                   group->toString(QUuid::WithoutBraces));
    showState();
    return;
  }
  working_ = true;
  showState();
  run(QPointer<EnhanceVoiceRow>(this), takes_, clipID_);
}

QCoro::Task<> EnhanceVoiceRow::run(QPointer<EnhanceVoiceRow> self, QPointer<EnhanceTakes> takes,
                                   QUuid clipID) {
  QCoro::Task<std::optional<QString>> job = takes->enhance(clipID);
  const std::optional<QString> failure = co_await std::move(job);
  if (!self || self->clipID_ != clipID) co_return;
  self->problem_ = failure;
  self->working_ = false;
  self->showState();
}

void EnhanceVoiceRow::showState() {
  const bool adjust = takes_ && takes_->groupID(clipID_).has_value();
  const bool working = isWorking();
  button_->setVisible(!adjust);
  adjust_->setVisible(adjust);
  button_->setEnabled(!working);
  adjust_->setEnabled(!working);
  if (working) {
    text_->setText(kWorking);
  } else {
    text_->setText(problem_.value_or(kHelp));
  }
  QorLabel::setTextColour(*text_, !working && problem_ ? QorColors::error : QorColors::fg45);
}
