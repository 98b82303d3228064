#pragma once
// The account button at the top trailing corner of the projects home: a
// 28 pt circle with the signed-in address's first letter, upper-cased, or
// the "person" symbol; tooltip "Sign in" or the address. A click opens a
// popover 250 pt wide below it:
//   signed out   "Continue with Google", "Settings"
//   signed in    the address, a divider, "Settings", a divider, "Sign out"
// Every row closes the popover before it acts. The button and an open
// popover follow the account's session. Main thread only.

#include <QAbstractButton>
#include <QPointer>

class EasedValue;
class EditorUIState;
#include "UI/Common/HomePopover.h"
class MenuRow;
class QorAccount;

class ProfileMenu : public QAbstractButton {
  Q_OBJECT

 public:
  ProfileMenu(EditorUIState& ui, QorAccount* account = nullptr, QWidget* parent = nullptr);

  // The first letter of the signed-in email, upper-cased; empty when signed
  // out or the email is empty.
  QString initial() const;
  bool isPresented() const { return popover_ != nullptr; }
  HomePopover* popover() const { return popover_; }
  QList<MenuRow*> rows() const;
  // The header line of the signed-in popover; null when signed out.
  QWidget* emailHeader() const;

  void present();
  void dismiss();

  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QorAccount& account() const;
  void follow();
  void fill();

  EditorUIState& ui_;
  QorAccount* account_;
  EasedValue* hover_;
  QPointer<HomePopover> popover_;
  // A child of the popover, which is deleted when it closes.
  QPointer<QWidget> content_;
};
