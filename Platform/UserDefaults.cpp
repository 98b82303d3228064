#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"

#include <QMutexLocker>

UserDefaults& UserDefaults::standard() {
  static UserDefaults instance(AppPaths::configRoot() + QStringLiteral("/defaults.conf"));
  return instance;
}

UserDefaults::UserDefaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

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
  settings_->sync();
}

QString UserDefaults::filePath() const {
  QMutexLocker lock(&mutex_);
  return settings_->fileName();
}
