#include "UI/Chat/ChatColumn.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Session/AgentSession.h"
#include "Design/FrostedBackdrop.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Engine/Links/PlatformSignIn.h"
#include "Engine/Takes/VoiceConsent.h"
#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/ChatHeader.h"
#include "UI/Chat/ChatOpening.h"
#include "UI/Chat/ChatQueuedPrompts.h"
#include "UI/Chat/ChatSignInCard.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/LeavingPicture.h"
#include "UI/Chat/PlatformSignInCard.h"
#include "UI/Chat/VoiceConsentCard.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include <cmath>

namespace {

QWidget* spacer(QWidget* parent, int minimum, bool flexible) {
  auto* w = new QWidget(parent);
  w->setMinimumHeight(minimum);
  w->setSizePolicy(QSizePolicy::Preferred, flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed);
  if (!flexible) w->setFixedHeight(minimum);
  return w;
}

const MotionTiming kLayoutSpring = MotionTiming::spring(0.52, 0.86);
const MotionTiming kOpeningIn = MotionTiming::easeOut(0.35).after(0.10);
const MotionTiming kStartersIn = MotionTiming::easeOut(0.40).after(0.15);
const MotionTiming kPieceOut = MotionTiming::easeIn(0.12);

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
  transcript_ = new ChatTranscript(s_.session, s_.takes, this);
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

  layoutMotion_ = new AnimatedValue(1, this);
  connect(layoutMotion_, &AnimatedValue::changed, this, &ChatColumn::placeMoving);
  openingFade_ = new AnimatedValue(1, this);
  startersFade_ = new AnimatedValue(1, this);
  openingEffect_ = Motion::fadeWith(*opening_, *openingFade_);
  startersEffect_ = Motion::fadeWith(*starters_, *startersFade_);

  connect(&s_.session.layout(), &ChatLayout::isEmptyChanged, this, &ChatColumn::applyState);
  connect(pills_, &ChatActionPills::rowChanged, this, &ChatColumn::applyState);
  shownEmpty_ = s_.session.layout().isEmpty();
  applyVisibility(shownEmpty_);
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

double ChatColumn::openingOpacity() const {
  return openingEffect_->isEnabled() ? openingEffect_->opacity() : 1.0;
}

double ChatColumn::startersOpacity() const {
  return startersEffect_->isEnabled() ? startersEffect_->opacity() : 1.0;
}

QList<QWidget*> ChatColumn::leavingPieces() const { return LeavingPicture::on(*this); }

void ChatColumn::applyState() {
  const bool empty = s_.session.layout().isEmpty();
  if (empty == shownEmpty_ || !isVisible()) {
    // Only the pill bar changed, or nobody sees the switch: no motion.
    shownEmpty_ = empty;
    applyVisibility(empty);
    return;
  }
  shownEmpty_ = empty;
  // Where every piece is now, then where the new state puts it.
  QList<std::pair<QWidget*, QRect>> before;
  for (int i = 0; i < column_->count(); ++i) {
    QWidget* w = column_->itemAt(i)->widget();
    if (w && w->isVisible()) before.append({w, w->geometry()});
  }
  if (!empty) {
    leave(opening_);
    leave(starters_);
  }
  applyVisibility(empty);
  column_->activate();
  moving_.clear();
  for (const auto& [w, from] : before) {
    if (w->isVisible() && w->geometry() != from) moving_.append({w, from, w->geometry(), {}});
  }
  if (empty) {
    openingFade_->set(0);
    startersFade_->set(0);
    openingFade_->to(1, kOpeningIn);
    startersFade_->to(1, kStartersIn);
  }
  layoutMotion_->set(0);
  placeMoving(0);
  layoutMotion_->to(1, kLayoutSpring);
}

void ChatColumn::leave(QWidget* piece) { LeavingPicture::leave(*piece, *this, kPieceOut); }

void ChatColumn::placeMoving(double progress) {
  const auto at = [progress](int a, int b) {
    return int(std::lround(Motion::mix(a, b, progress)));
  };
  // Where the layout puts every piece now (a piece may still be easing its
  // own size), then each moving piece part of the way there.
  column_->invalidate();
  column_->activate();
  for (Moving& m : moving_) {
    if (!m.piece) continue;
    m.to = m.piece->geometry();
    m.placed = QRect(at(m.from.x(), m.to.x()), at(m.from.y(), m.to.y()),
                     at(m.from.width(), m.to.width()), at(m.from.height(), m.to.height()));
    m.piece->setGeometry(m.placed);
  }
  if (progress >= 1) moving_.clear();
}

void ChatColumn::followLayout() {
  // A piece changed its size, or the column did, while the pieces move: they
  // go on from where they are drawn to where the layout puts them now.
  // (The layout has just placed a piece anew when it is not where it was put.)
  if (moving_.isEmpty() || !layoutMotion_->isRunning()) return;
  for (const Moving& m : moving_) {
    if (m.piece && m.piece->geometry() != m.placed) {
      placeMoving(layoutMotion_->value());
      return;
    }
  }
}

void ChatColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  followLayout();
}

bool ChatColumn::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) followLayout();
  return handled;
}

void ChatColumn::applyVisibility(bool empty) {
  for (QWidget* w : {topSpace_, static_cast<QWidget*>(opening_), belowOpening_, aboveStarters_,
                     static_cast<QWidget*>(starters_), bottomSpace_})
    w->setVisible(empty);
  transcript_->setVisible(!empty);
  // The pill bar shows only in the conversation, and only with a row: its
  // own, or one that is still leaving.
  pills_->setVisible(!empty && pills_->hasRows());
}
