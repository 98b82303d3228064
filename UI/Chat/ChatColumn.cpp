#include "UI/Chat/ChatColumn.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Session/AgentSession.h"
#include "Design/FrostedBackdrop.h"
#include "Design/QorColors.h"
#include "Engine/Links/PlatformSignIn.h"
#include "Engine/Takes/VoiceConsent.h"
#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/ChatHeader.h"
#include "UI/Chat/ChatOpening.h"
#include "UI/Chat/ChatQueuedPrompts.h"
#include "UI/Chat/ChatSignInCard.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/PlatformSignInCard.h"
#include "UI/Chat/VoiceConsentCard.h"

#include <QVBoxLayout>

namespace {

QWidget* spacer(QWidget* parent, int minimum, bool flexible) {
  auto* w = new QWidget(parent);
  w->setMinimumHeight(minimum);
  w->setSizePolicy(QSizePolicy::Preferred, flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed);
  if (!flexible) w->setFixedHeight(minimum);
  return w;
}

}  // namespace

ChatColumn::ChatColumn(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("qor.chat"));
  new FrostedBackdrop(QorColors::bgSoft, 0.34, this);
  auto* column = column_ = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new ChatHeader(s_.session, s_.ui, this);
  opening_ = new ChatOpening(this);
  transcript_ = new ChatTranscript(s_.session, this);
  pills_ = new ChatActionPills(s_.session, s_.ui, s_.ideas, this);
  consentCard_ = new VoiceConsentCard(s_.consent ? *s_.consent : VoiceConsent::shared(), this);
  platformCard_ = new PlatformSignInCard(PlatformSignIn::shared(), this);
  queue_ = new ChatQueuedPrompts(s_.session, this);
  composer_ = new ChatComposer(
      {s_.session, s_.ui, s_.store, s_.hub, s_.isSignedIn, s_.showSignIn, s_.account}, nullptr,
      this);
  connect(composer_, &ChatComposer::signInNeeded, this, &ChatColumn::showSignInCard);
  starters_ = new ChatStarters(s_.hub, this);
  topSpace_ = spacer(this, 12, true);
  belowOpening_ = spacer(this, 22, false);
  aboveStarters_ = spacer(this, 14, false);
  bottomSpace_ = spacer(this, 12, true);

  column->addWidget(header_);
  column->addWidget(topSpace_);
  column->addWidget(opening_);
  column->addWidget(belowOpening_);
  column->addWidget(transcript_, 1);
  column->addWidget(pills_);
  column->addWidget(consentCard_);  // the sign-in card comes in below it
  column->addWidget(platformCard_);
  column->addWidget(queue_);
  column->addWidget(composer_);
  column->addWidget(aboveStarters_);
  column->addWidget(starters_);
  column->addWidget(bottomSpace_);
  column->addStretch(0);

  connect(&s_.session.layout(), &ChatLayout::isEmptyChanged, this, &ChatColumn::applyState);
  connect(pills_, &ChatActionPills::rowChanged, this, &ChatColumn::applyState);
  applyState();
}

void ChatColumn::showSignInCard() {
  if (!signInCard_) {
    QorAccount& account = composer_->account();
    signInCard_ = new ChatSignInCard(account, this);
    column_->insertWidget(column_->indexOf(queue_), signInCard_);
    connect(&account, &QorAccount::sessionChanged, composer_, [this, &account] {
      if (account.session()) composer_->signInFinished();
    });
  }
  signInCard_->present();
}

bool ChatColumn::isShowingConversation() const { return !s_.session.layout().isEmpty(); }

void ChatColumn::applyState() {
  const bool empty = s_.session.layout().isEmpty();
  for (QWidget* w : {topSpace_, static_cast<QWidget*>(opening_), belowOpening_, aboveStarters_,
                     static_cast<QWidget*>(starters_), bottomSpace_})
    w->setVisible(empty);
  transcript_->setVisible(!empty);
  // The pill bar shows only in the conversation, and only with a row.
  pills_->setVisible(!empty && pills_->row() != nullptr);
}
