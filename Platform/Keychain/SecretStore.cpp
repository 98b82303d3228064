#include "Platform/Keychain/SecretStore.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

enum Op { ReadOp, WriteOp, RemoveOp };

}  // namespace

SecretStore::Environment SecretStore::currentEnvironment() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const bool bus = !qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty() ||
                   (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
  return {qEnvironmentVariable("QOR_SECRET_STORE").trimmed().toLower(), bus};
}

SecretStore::Backend SecretStore::chooseBackend(const Environment& env) {
  if (env.override == QLatin1String("file")) return Backend::File;
  if (env.override == QLatin1String("keychain")) return Backend::SecretService;
  return env.sessionBusReachable ? Backend::SecretService : Backend::File;
}

bool SecretStore::meansNoSecretService(int keychainError) {
  switch (keychainError) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:  // the D-Bus call itself failed
      return true;
    default:
      return false;
  }
}

SecretStore& SecretStore::standard() {
  static SecretStore store(chooseBackend(currentEnvironment()),
                           AppPaths::dataFile(QStringLiteral("secrets.json")));
  return store;
}

SecretStore::SecretStore(Backend backend, QString filePath, QString service)
    : backend_(backend), filePath_(std::move(filePath)), service_(std::move(service)) {}

QCoro::Task<SecretStore::KeychainResult> SecretStore::runKeychain(int op, QString key,
                                                                  QByteArray value) {
  QKeychain::Job* job = nullptr;
  if (op == ReadOp) {
    job = new QKeychain::ReadPasswordJob(service_);
  } else if (op == WriteOp) {
    auto* write = new QKeychain::WritePasswordJob(service_);
    write->setBinaryData(value);
    job = write;
  } else {
    job = new QKeychain::DeletePasswordJob(service_);
  }
  job->setAutoDelete(false);
  job->setInsecureFallback(false);  // never the plain settings file
  job->setKey(key);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  KeychainResult result{static_cast<int>(job->error()), {}};
  if (op == ReadOp && result.error == QKeychain::NoError)
    result.data = static_cast<QKeychain::ReadPasswordJob*>(job)->binaryData();
  job->deleteLater();
  co_return result;
}

void SecretStore::fallBackToFile(int keychainError) {
  Log::line(
      QStringLiteral("secrets"),
      QStringLiteral("no secret service (error %1); using the private file").arg(keychainError));
  backend_ = Backend::File;
}

QCoro::Task<std::optional<QByteArray>> SecretStore::read(QString key) {
  if (backend_ == Backend::SecretService) {
    const KeychainResult r = co_await runKeychain(ReadOp, key, {});
    if (r.error == QKeychain::NoError) co_return r.data;
    if (!meansNoSecretService(r.error)) co_return std::nullopt;
    fallBackToFile(r.error);
  }
  co_return fileRead(key);
}

QCoro::Task<bool> SecretStore::write(QString key, QByteArray value) {
  if (backend_ == Backend::SecretService) {
    const KeychainResult r = co_await runKeychain(WriteOp, key, value);
    if (r.error == QKeychain::NoError) co_return true;
    if (!meansNoSecretService(r.error)) co_return false;
    fallBackToFile(r.error);
  }
  co_return fileWrite(key, value);
}

QCoro::Task<bool> SecretStore::remove(QString key) {
  if (backend_ == Backend::SecretService) {
    const KeychainResult r = co_await runKeychain(RemoveOp, key, {});
    if (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound) co_return true;
    if (!meansNoSecretService(r.error)) co_return false;
    fallBackToFile(r.error);
  }
  co_return fileWrite(key, std::nullopt);
}

std::optional<QByteArray> SecretStore::fileRead(const QString& key) const {
  QFile file(filePath_);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
  const QJsonValue v = all.value(key);
  if (!v.isString()) return std::nullopt;
  return QByteArray::fromBase64(v.toString().toLatin1());
}

bool SecretStore::fileWrite(const QString& key, const std::optional<QByteArray>& value) {
  QJsonObject all;
  {
    QFile existing(filePath_);
    if (existing.open(QIODevice::ReadOnly))
      all = QJsonDocument::fromJson(existing.readAll()).object();
  }
  if (value) {
    all.insert(key, QString::fromLatin1(value->toBase64()));
  } else {
    if (!all.contains(key)) return true;
    all.remove(key);
  }
  QDir().mkpath(QFileInfo(filePath_).absolutePath());
  // The temporary file is made owner-only before the secrets go in, then
  // renamed over the old one.
  return AtomicFile::write(filePath_, QJsonDocument(all).toJson(QJsonDocument::Compact),
                           {.ownerOnly = true})
      .ok();
}
