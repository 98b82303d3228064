#pragma once
// The settings sheet's "backend" block: the backend's address ("qor.backend.url")
// and its key. The address is written when editing ends (Return or leaving
// the field): an empty field removes it, one that is not http(s) with a host
// is refused with a sentence and nothing is written (plain http only to this
// computer). The key is a secret: it goes to the SecretStore
// (QorBackend::storeKey), never into the settings file, and the field never
// shows it back. QOR_BACKEND_URL or QOR_BACKEND_ANON_KEY in the environment
// win over both, and the note says so. Main thread only.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class UserDefaults;

class BackendSection : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    UserDefaults& defaults;
    // Keeps the key as a secret (empty: forgets it); false when it could not
    // be stored. Default: QorBackend::storeKey.
    std::function<QCoro::Task<bool>(QString)> storeKey = nullptr;
    // Whether a key is kept. Default: QorBackend::hasStoredKey.
    std::function<bool()> hasStoredKey = nullptr;
  };

  explicit BackendSection(Services services, QWidget* parent = nullptr);

  // An address the backend can be reached at: http(s) with a host, no user
  // name or password in it, plain http only to this computer.
  static bool usableAddress(const QString& text);

  QLineEdit* addressField() const { return address_; }
  QLineEdit* keyField() const { return key_; }
  QLabel* note() const { return note_; }

 signals:
  // A key was stored or refused (tests wait for it).
  void keyHandled(bool stored);

 private:
  void commitAddress();
  QCoro::Task<void> commitKey();
  void follow(const QString& said = {});

  Services s_;
  QLineEdit* address_;
  QLineEdit* key_;
  QLabel* note_;
};
