#pragma once
// The Vavoz connect sheet: a column 420 pt wide, inset 20 pt, on the raised
// colour, items 14 pt apart:
//   "vavoz"        the eyebrow
//   explanation    what Vavoz is and where the key comes from; once
//                  connected, what the drives give
//   key field      (not connected) the personal API key, mono, on a 8 pt
//                  rounded rectangle of white at 5 %; Return does not connect
//   error          (after a failed attempt) the failure's sentence, unchanged
//   drive list     the drives of the last listing, else the remembered ones,
//                  each with "mounted" or "not mounted"
//   buttons        "Disconnect" (connected), "Close", "Connect" (not
//                  connected; "Connecting…" while busy, disabled while busy
//                  and while the key is blank, line breaks counting as blank)
// Connected means a key is stored (Vavoz::cachedKey once the sheet has read
// it). Opening reads the key and, when there is one, lists the workspaces
// again, silently. A successful connect sends "vavoz_connected" with the
// number of drives. The mount states follow the mount table. Main thread.

#include "Engine/Sources/Vavoz.h"

#include <QDialog>
#include <QVariantMap>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class MountWatch;

class VavozConnectSheet : public QDialog {
  Q_OBJECT

 public:
  struct Services {
    Vavoz& vavoz;
    // Product analytics; none: QorAnalytics::capture.
    std::function<void(const QString&, const QVariantMap&)> capture = nullptr;
  };

  static const QString kExplanation;
  static const QString kConnectedExplanation;
  static const QString kKeyPlaceholder;

  explicit VavozConnectSheet(Services services, QWidget* parent = nullptr);

  // Starts an attempt with the key field's text.
  void connectKey();
  bool isConnected() const;
  bool isBusy() const { return busy_; }
  // The drives the list shows.
  QList<Vavoz::Drive> drives() const;

  QLabel* explanationLabel() const { return explanation_; }
  QLineEdit* keyField() const { return key_; }
  QWidget* keyBox() const { return keyBox_; }
  QLabel* errorLabel() const { return error_; }
  QWidget* driveList() const { return driveList_; }
  QAbstractButton* connectButton() const { return connect_; }
  QAbstractButton* disconnectButton() const { return disconnect_; }
  QAbstractButton* closeButton() const { return close_; }

 signals:
  // The sheet's state changed and was drawn again (tests wait on it).
  void refreshed();

 private:
  void load();
  void refresh();
  void rebuildDrives();

  Services s_;
  bool busy_ = false;
  std::optional<QString> errorText_;
  QList<Vavoz::Workspace> workspaces_;

  QLabel* explanation_;
  QWidget* keyBox_;
  QLineEdit* key_;
  QLabel* error_;
  QWidget* driveList_;
  QVBoxLayout* driveRows_;
  QAbstractButton* disconnect_;
  QAbstractButton* close_;
  QAbstractButton* connect_;
  MountWatch* mounts_;
};
