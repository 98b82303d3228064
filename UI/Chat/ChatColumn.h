#pragma once
// The chat column: header on top, then the opening (empty chat) or the
// transcript with its pill bar (conversation), the prompts waiting for the
// running turn, the composer, and the starters while the chat is empty. It
// only arranges its pieces and switches between the two states on the
// session's ChatLayout. When a prompt cannot go out for want of a sign-in,
// the account's sign-in card (ChatSignInCard) comes in where the column's
// cards sit, above the queued prompts; it is made on that first need, and
// a sign-in of the account then lets the composer send what it holds. The
// consent and video-platform sign-in cards are not built yet and take no
// place.
//
// Main thread only. Everything in Services outlives the column.

#include "UI/Chat/ChatComposer.h"

#include <QWidget>

class ChatActionPills;
class ChatHeader;
class ChatOpening;
class ChatQueuedPrompts;
class ChatSignInCard;
class ChatStarters;
class ChatTranscript;
class SuggestionEngine;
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
    std::function<bool()> isSignedIn = nullptr;  // none: the shared account
    std::function<void()> showSignIn = nullptr;
    QorAccount* account = nullptr;  // none: the shared account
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
  // Null until a prompt first needed a sign-in.
  ChatSignInCard* signInCard() const { return signInCard_; }

 private:
  void applyState();
  void showSignInCard();
  Services s_;
  QVBoxLayout* column_ = nullptr;
  ChatSignInCard* signInCard_ = nullptr;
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
};
