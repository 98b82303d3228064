#pragma once
// The chat column: header on top, then the opening (empty chat) or the
// transcript with its pill bar (conversation), the prompts waiting for the
// running turn, the composer, and the starters while the chat is empty. It
// only arranges its pieces and switches between the two states on the
// session's ChatLayout. The column's cards sit below the transcript and the
// pills and above the queued prompts, in either state: first the voice
// consent card (VoiceConsentCard over the gate, shown while a request waits),
// then the account's sign-in card (ChatSignInCard), which comes in when a
// prompt cannot go out for want of a sign-in; it is made on that first need,
// and a sign-in of the account then lets the composer send what it holds.
// Below the cards, the video-platform sign-in card (PlatformSignInCard over
// PlatformSignIn::shared(), shown while a platform sign-in is asked).
//
// A switch between the two states moves every piece that stays from where it
// was to where it goes on a spring (response 0.52 s, damping 0.86); the
// opening and the starters fade in after a delay and fade out quickly (a
// picture of them, while the layout no longer holds them).
//
// Main thread only. Everything in Services outlives the column.

#include "UI/Chat/ChatComposer.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class AnimatedValue;
class ChatActionPills;
class ChatHeader;
class ChatOpening;
class ChatQueuedPrompts;
class ChatSignInCard;
class ChatStarters;
class ChatTranscript;
class PlatformSignInCard;
class VoiceConsent;
class VoiceConsentCard;
class SuggestionEngine;
class TakeStores;
class QGraphicsOpacityEffect;
class QVBoxLayout;

class ChatColumn : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    AgentSession& session;
    EditorUIState& ui;
    ProjectStore& store;
    NotificationHub& hub;
    SuggestionEngine& ideas;
    TakeStores& takes;                           // the stores the transcript's take cards show
    std::function<bool()> isSignedIn = nullptr;  // none: the shared account
    std::function<void()> showSignIn = nullptr;
    QorAccount* account = nullptr;    // none: the shared account
    VoiceConsent* consent = nullptr;  // none: the shared gate
  };

  explicit ChatColumn(Services services, QWidget* parent = nullptr);

  bool isShowingConversation() const;
  ChatHeader* header() const { return header_; }
  ChatOpening* opening() const { return opening_; }
  ChatStarters* starters() const { return starters_; }
  ChatTranscript* transcript() const { return transcript_; }
  ChatActionPills* pills() const { return pills_; }
  ChatQueuedPrompts* queue() const { return queue_; }
  ChatComposer* composer() const { return composer_; }
  VoiceConsentCard* consentCard() const { return consentCard_; }
  PlatformSignInCard* platformSignInCard() const { return platformCard_; }
  // Null until a prompt first needed a sign-in.
  ChatSignInCard* signInCard() const { return signInCard_; }

  // How far the last switch has moved its pieces (0 to 1, on the spring).
  const AnimatedValue& layoutMotion() const { return *layoutMotion_; }
  // The opacity the opening and the starters are drawn with now.
  double openingOpacity() const;
  double startersOpacity() const;
  // The pictures of the opening and the starters fading out after a switch
  // to the conversation (none once faded).
  QList<QWidget*> leavingPieces() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyState();
  void applyVisibility(bool empty);
  void leave(QWidget* piece);
  void placeMoving(double progress);
  void followLayout();
  void showSignInCard();
  Services s_;
  QVBoxLayout* column_ = nullptr;
  ChatSignInCard* signInCard_ = nullptr;
  VoiceConsentCard* consentCard_ = nullptr;
  PlatformSignInCard* platformCard_ = nullptr;
  ChatHeader* header_ = nullptr;
  ChatOpening* opening_ = nullptr;
  ChatStarters* starters_ = nullptr;
  ChatTranscript* transcript_ = nullptr;
  ChatActionPills* pills_ = nullptr;
  ChatQueuedPrompts* queue_ = nullptr;
  ChatComposer* composer_ = nullptr;
  QWidget* topSpace_ = nullptr;
  QWidget* belowOpening_ = nullptr;
  QWidget* aboveStarters_ = nullptr;
  QWidget* bottomSpace_ = nullptr;
  bool shownEmpty_ = true;
  AnimatedValue* layoutMotion_ = nullptr;
  AnimatedValue* openingFade_ = nullptr;
  AnimatedValue* startersFade_ = nullptr;
  QGraphicsOpacityEffect* openingEffect_ = nullptr;
  QGraphicsOpacityEffect* startersEffect_ = nullptr;
  // The pieces the running switch moves: where each was, where it goes and
  // where it was last put.
  struct Moving {
    QPointer<QWidget> piece;
    QRect from;
    QRect to;
    QRect placed;
  };
  QList<Moving> moving_;
};
