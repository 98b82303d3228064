#pragma once
// The card that asks the user, in the chat column, to sign in to a video
// platform that served a link only to a signed-in viewer. It shows while
// its PlatformSignIn's request waits (`asking`) and is empty otherwise: the
// eyebrow "sign in", the headline naming the platform, the link, two lines
// on what happens, and "Not now" / "Sign in to <platform>". The second
// opens the platform's sign-in page in a browser window of its own
// (PlatformSignIn::openWindow); while that window is open the button waits
// and a line says where to finish.
//
// It comes in and leaves as a RisingCard (0.22 s, ease-out) whenever the
// platform asked about changes.
//
// Main thread only; the sign-in outlives the card.

#include "UI/Chat/RisingCard.h"

class QLabel;
class QorButton;
class PlatformSignIn;

class PlatformSignInCard : public RisingCard {
  Q_OBJECT

 public:
  static const QString kEyebrow;

  explicit PlatformSignInCard(PlatformSignIn& signIn, QWidget* parent = nullptr);

  PlatformSignIn& signIn() const { return signIn_; }
  QLabel* headline() const { return headline_; }
  QLabel* linkLine() const { return link_; }
  QLabel* waitingLine() const { return waiting_; }
  QorButton* notNowButton() const { return notNow_; }
  QorButton* signInButton() const { return open_; }

 private:
  void follow();
  void followWindow();

  PlatformSignIn& signIn_;
  QLabel* headline_ = nullptr;
  QLabel* link_ = nullptr;
  QLabel* about_ = nullptr;
  QLabel* waiting_ = nullptr;
  QorButton* notNow_ = nullptr;
  QorButton* open_ = nullptr;
};
