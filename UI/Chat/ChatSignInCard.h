#pragma once
// The card the chat column shows when a prompt cannot go out because no
// account is signed in. It says what is missing in the chat itself, above
// the queued prompts and the composer (where the column's cards sit), while
// the composer keeps the prompt:
//  - no backend address set: one plain sentence saying so and how to set it;
//  - otherwise: the sign-in sentence and the browser sign-in button
//    ("Continue with Google", "Opening Google…" and disabled while a sign-in
//    is under way), with the account's last sign-in error under it.
// The button starts the account's browser sign-in; the card leaves when the
// account signs in or the user closes it. It reads the backend address each
// time it is presented and when Settings changes it. Its text is selectable
// (SelectableText), so the settings file it names can be copied. Main thread
// only; the account outlives the card.

#include <QWidget>

class ChatIconButton;
class QLabel;
class QorAccount;
class QorButton;

class ChatSignInCard : public QWidget {
  Q_OBJECT

 public:
  static const QString kSignInText;
  // The sentence shown when no backend address is set; names the settings file.
  static QString noBackendText(const QString& settingsFile);

  explicit ChatSignInCard(QorAccount& account, QWidget* parent = nullptr);

  // Shows the card for the backend setting of this moment.
  void present();
  // Whether a backend address is set (the sign-in button is offered).
  bool offersSignIn() const { return offersSignIn_; }

  QLabel* message() const { return message_; }
  QorButton* signInButton() const { return signIn_; }
  QLabel* errorLine() const { return error_; }
  ChatIconButton* closeButton() const { return close_; }

 signals:
  // The user closed the card.
  void dismissed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QorAccount& account_;
  bool offersSignIn_ = false;
  QLabel* message_ = nullptr;
  QorButton* signIn_ = nullptr;
  QLabel* error_ = nullptr;
  ChatIconButton* close_ = nullptr;
};
