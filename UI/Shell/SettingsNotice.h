#pragma once
// The window's notice of settings that are not being kept: the store's
// sentence ("Your settings could not be saved: …") in a notice capsule that
// stays until the settings are written again (UserDefaults::kSaved) or the
// user closes it. A failure from before the window existed (a disk already
// full at launch, a file that could not be read) shows as the window comes
// up; each later failed write shows it again, but a file that could not be
// read is said once. While a sheet of the window is open the notice sits at
// the foot of the sheet, above it, and goes back to the window's notice
// place when the sheet closes. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class ImportNotice;
class QWidget;
class UserDefaults;

class SettingsNotice : public QObject {
  Q_OBJECT

 public:
  // `root` is the window's notice place (a NoticePlace widget); the
  // notice is its child, as is this object.
  SettingsNotice(QWidget* root, UserDefaults& defaults);

  // The capsule on screen now, or null.
  ImportNotice* notice() const { return notice_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void say(const QString& text);
  void clear();
  void follow();  // into the open sheet, or back to the window
  QWidget* openSheet() const;
  void place();
  void dropNotice();  // hides the capsule and lets it go

  QWidget* root_;
  UserDefaults& defaults_;
  QString text_;  // what is said; empty when nothing is
  bool unreadableSaid_ = false;
  QPointer<ImportNotice> notice_;
  QPointer<QWidget> host_;  // root_ or an open sheet
};
