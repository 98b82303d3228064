#pragma once
// Secret storage for small values (the account session). Secrets live in the
// desktop secret service (through QtKeychain) when one runs; otherwise in one
// JSON file readable only by the user (mode 0600) at
// $XDG_DATA_HOME/qor-video/secrets.json. Secrets are never written to the
// user defaults and never logged.
//
// Backend choice: QOR_SECRET_STORE=file|keychain forces one; otherwise the
// secret service is used when a session bus is reachable, and the store falls
// back to the file for the rest of the process when the secret service
// answers that it is not there. Main thread only.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SecretStore {
 public:
  enum class Backend { SecretService, File };

  // What `chooseBackend` looks at, gathered by `currentEnvironment()`.
  struct Environment {
    QString override;          // QOR_SECRET_STORE: "file", "keychain" or empty
    bool sessionBusReachable;  // DBUS_SESSION_BUS_ADDRESS set or $XDG_RUNTIME_DIR/bus present
  };
  static Environment currentEnvironment();
  static Backend chooseBackend(const Environment& env);

  // Whether a secret-service failure (a QKeychain::Error value) means that no
  // secret service is there, so the file fallback takes over.
  static bool meansNoSecretService(int keychainError);

  // The process-wide store, backend chosen from the environment.
  static SecretStore& standard();

  // `filePath` is the fallback file; `service` names the secret-service entry.
  SecretStore(Backend backend, QString filePath, QString service = QStringLiteral("qor-video"));

  Backend backend() const { return backend_; }
  QString filePath() const { return filePath_; }

  // The stored value, or nullopt when there is none or it cannot be read.
  QCoro::Task<std::optional<QByteArray>> read(QString key);
  // Returns false when the value could not be stored.
  QCoro::Task<bool> write(QString key, QByteArray value);
  // Removing a missing key succeeds.
  QCoro::Task<bool> remove(QString key);

 private:
  struct KeychainResult {
    int error = 0;
    QByteArray data;
  };
  QCoro::Task<KeychainResult> runKeychain(int op, QString key, QByteArray value);
  void fallBackToFile(int keychainError);

  std::optional<QByteArray> fileRead(const QString& key) const;
  bool fileWrite(const QString& key, const std::optional<QByteArray>& value);

  Backend backend_;
  QString filePath_;
  QString service_;
};
