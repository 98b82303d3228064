#pragma once
// The settings sheet's first block: "account" over a card 420 pt wide.
// Signed out, the card holds the primary button "G  Continue with Google"
// ("Opening Google…" and disabled while a sign-in is under way); signed in,
// the address and a plain "Sign out". The account's last sign-in error shows
// under the card in the error colour. It follows the account live. Main
// thread only.

#include <QWidget>

class QLabel;
class QorAccount;
class QorButton;
class QAbstractButton;

class AccountSection : public QWidget {
  Q_OBJECT

 public:
  explicit AccountSection(QorAccount& account, QWidget* parent = nullptr);

  QorButton* signInButton() const { return signIn_; }
  QLabel* emailLabel() const { return email_; }
  QAbstractButton* signOutButton() const { return signOut_; }
  QLabel* errorLine() const { return error_; }
  QWidget* signedOutContent() const { return signedOut_; }
  QWidget* signedInContent() const { return signedIn_; }

 private:
  void follow();

  QorAccount& account_;
  QWidget* signedOut_;
  QWidget* signedIn_;
  QorButton* signIn_;
  QLabel* email_;
  QAbstractButton* signOut_;
  QLabel* error_;
};
