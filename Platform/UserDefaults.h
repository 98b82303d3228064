#pragma once
// The user-defaults store: typed values under the keys the system names
// ("qor.lastProjectPath", "qor.recentProjects"), kept in
// $XDG_CONFIG_HOME/qor-video/defaults.conf. Keys are used exactly as given.
// Thread-safe (state below is guarded by mutex_).
//
// The file is QSettings' INI format, but QSettings never writes it: its
// values live in a private working copy (a temporary file of this process,
// read from the file at construction), and each sync() writes that copy's
// bytes over the file by AtomicFile's rule, as every other store of qor's
// writes: durable, 0600, a link at its name refused, and a failed write
// leaving the old file whole. A change reaches the file when sync() runs,
// soon after it is made when the event loop runs, and when the store goes
// (the process ends normally, or the application quits).
//
// A write that fails is said: lastWriteError() holds the sentence (a full
// disk in the project's words), and the first failure after a success posts
// kSaveFailed with it on the notification hub. The values stay in memory and
// the next sync tries again.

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

  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // Writes the values to the file; false when that failed (lastWriteError).
  bool sync();
  QString filePath() const;

  // Why the last write of the file failed; empty once one succeeds.
  std::optional<QString> lastWriteError() const;
  static const QString kSaveFailed;  // "qor.settingsSaveFailed", payload: the sentence

 private:
  QVariant raw(const QString& key) const;
  void put(const QString& key, const QVariant& value);
  void changed();  // with mutex_ held: queues a sync on the main thread
  bool syncLocked();

  mutable QMutex mutex_;  // guards everything below
  QString filePath_;
  QString workingCopy_;  // QSettings' file; empty when no private copy could be made
  std::unique_ptr<QSettings> settings_;
  QByteArray written_;  // the bytes the file holds, as last read or written
  std::optional<QString> lastWriteError_;
  std::unique_ptr<QObject> syncContext_;  // main-thread receiver of queued syncs
  bool syncQueued_ = false;
  bool syncAtQuit_ = false;  // the standard store: also at the application's quit
};
