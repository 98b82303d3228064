#pragma once
// The user-defaults store: typed values under the keys the system names
// ("qor.lastProjectPath", "qor.recentProjects"), kept in
// $XDG_CONFIG_HOME/qor-video/defaults.conf. Keys are used exactly as given.
// Thread-safe; writes reach the file at the latest when sync() runs or the
// process ends normally.

#include <QByteArray>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class UserDefaults {
 public:
  // The process-wide store.
  static UserDefaults& standard();

  // A store over a file of the caller's choosing (tests).
  explicit UserDefaults(const QString& filePath);

  bool contains(const QString& key) const;
  void remove(const QString& key);

  // Typed reads: the stored value when present and convertible, else `fallback`.
  bool boolValue(const QString& key, bool fallback = false) const;
  qint64 integer(const QString& key, qint64 fallback = 0) const;
  double doubleValue(const QString& key, double fallback = 0) const;
  QString string(const QString& key, const QString& fallback = {}) const;
  QStringList stringList(const QString& key) const;
  QByteArray data(const QString& key) const;
  std::optional<QString> optionalString(const QString& key) const;

  void setBool(const QString& key, bool value);
  void setInteger(const QString& key, qint64 value);
  void setDouble(const QString& key, double value);
  void setString(const QString& key, const QString& value);
  void setStringList(const QString& key, const QStringList& value);
  void setData(const QString& key, const QByteArray& value);

  void sync();
  QString filePath() const;

 private:
  QVariant raw(const QString& key) const;
  void put(const QString& key, const QVariant& value);

  mutable QMutex mutex_;  // guards settings_
  std::unique_ptr<QSettings> settings_;
};
