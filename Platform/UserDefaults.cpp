#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"

#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file holds the MCP token and the account's settings: readable by the
// user only. QSettings replaces it through QSaveFile, which gives the new
// file the permissions of the one it replaces, so a file made (or narrowed
// to) 0600 before the first write stays 0600 however often it is written.
// A missing folder is left to QSettings; a link is not followed.
void ownerOnly(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600)
    ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults instance(AppPaths::configRoot() + QStringLiteral("/defaults.conf"));
  return instance;
}

UserDefaults::UserDefaults(const QString& filePath) {
  ownerOnly(filePath);
  settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

QVariant UserDefaults::raw(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->value(key);
}

void UserDefaults::put(const QString& key, const QVariant& value) {
  QMutexLocker lock(&mutex_);
  settings_->setValue(key, value);
}

bool UserDefaults::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->contains(key);
}

void UserDefaults::remove(const QString& key) {
  QMutexLocker lock(&mutex_);
  settings_->remove(key);
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
  const QVariant v = raw(key);
  if (!v.isValid()) return fallback;
  const QString s = v.toString().trimmed().toLower();
  if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
  if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
  return fallback;
}

qint64 UserDefaults::integer(const QString& key, qint64 fallback) const {
  bool ok = false;
  const qint64 n = raw(key).toLongLong(&ok);
  return ok ? n : fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback) const {
  bool ok = false;
  const double d = raw(key).toDouble(&ok);
  return ok ? d : fallback;
}

QString UserDefaults::string(const QString& key, const QString& fallback) const {
  const QVariant v = raw(key);
  return v.isValid() ? v.toString() : fallback;
}

std::optional<QString> UserDefaults::optionalString(const QString& key) const {
  const QVariant v = raw(key);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

QStringList UserDefaults::stringList(const QString& key) const {
  const QVariant v = raw(key);
  return v.isValid() ? v.toStringList() : QStringList{};
}

QByteArray UserDefaults::data(const QString& key) const { return raw(key).toByteArray(); }

void UserDefaults::setBool(const QString& key, bool value) { put(key, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { put(key, value); }
void UserDefaults::setDouble(const QString& key, double value) { put(key, value); }
void UserDefaults::setString(const QString& key, const QString& value) { put(key, value); }
void UserDefaults::setStringList(const QString& key, const QStringList& value) { put(key, value); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { put(key, value); }

void UserDefaults::sync() {
  QMutexLocker lock(&mutex_);
  ownerOnly(settings_->fileName());  // also when the file was removed since
  settings_->sync();
}

QString UserDefaults::filePath() const {
  QMutexLocker lock(&mutex_);
  return settings_->fileName();
}
