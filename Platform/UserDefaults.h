#pragma once
// The user-defaults store: typed values under the keys the system names
// ("qor.lastProjectPath", "qor.recentProjects"), kept in
// $XDG_CONFIG_HOME/qor-video/defaults.conf. Keys are used exactly as given.
// Thread-safe (state below is guarded by mutex_; one write at a time).
//
// The file is QSettings' INI format, but QSettings never writes it: the
// values live in memory over a private working copy (a file of this process
// in the private temporary folder, a copy of the file at construction,
// not written after each change), and a
// write merges the keys this process changed since its last write into the
// file as it is now, under the file's lock ("defaults.conf.lock", the lock
// QSettings itself takes), and puts the result in place by AtomicFile's
// rule: durable, 0600, a link at its name refused, a failed write leaving
// the old file whole. So two processes on one file each keep their own
// changes, and see the other's keys after their next write.
//
// Writes are coalesced: a burst of changes is written once, kCoalesceMs
// after the last change (at most kLongestWaitMs after the first), on a
// worker thread of the store, so a slow disk never stalls the caller. The
// standard store also writes at the application's quit and at SIGTERM, and
// every store when it goes. sync() writes at once, on the calling thread.
//
// A file that exists but cannot be read (someone else's, a read error, over
// 16 MiB, a link at its name) is never written over: the store starts empty,
// keeps its changes in memory, and says why.
//
// A write that fails is said: lastWriteError() holds the sentence for the
// user ("Your settings could not be saved: …", a full disk in the project's
// words), and each failed write posts kSaveFailed with it on the
// notification hub (a file that could not be read, once). While writes
// fail the store tries again every kRetryMs; the first write that succeeds
// after a failure posts kSaved.
//
// Each working copy sits beside an owner file ("….conf.owner") that its
// process holds locked for as long as the store lives, so a copy of a live
// process is told from one of a process that is gone, even when the
// process id in its name now belongs to another: sweepLeftovers() removes
// the latter, with the lock files QSettings left beside them.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace FileSystem {
class FileLock;
}
class QTimer;
class WorkerPool;

class UserDefaults {
 public:
  static constexpr int kCoalesceMs = 300;
  static constexpr int kLongestWaitMs = 2000;
  static constexpr int kRetryMs = 5000;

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

  // Writes the changes to the file now; false when that failed
  // (lastWriteError). Any thread.
  bool sync();
  QString filePath() const;

  // Why the settings are not kept in the file: the last write failed, or the
  // file could not be read. Empty once a write succeeds.
  std::optional<QString> lastWriteError() const;
  // Whether the file was there but could not be read (then it is never
  // written, and lastWriteError says why).
  bool isFileUnreadable() const;
  // How many times the file has been written (replaced) by this store.
  int writeCount() const;

  static const QString kSaveFailed;  // "qor.settingsSaveFailed", payload: the sentence
  static const QString kSaved;       // "qor.settingsSaved": the first success after a failure

  // Removes from `folder` (the private temporary folder when empty) the
  // working copies of stores whose process is gone, their owner files and
  // QSettings' lock files beside them; the paths removed. Every store calls
  // it once a process; the application's start may call it as well.
  static QStringList sweepLeftovers(const QString& folder = {});

 private:
  struct Change {
    std::optional<QVariant> value;  // empty: removed
    quint64 stamp = 0;
  };

  QVariant raw(const QString& key) const;
  void put(const QString& key, const std::optional<QVariant>& value);
  void changed();  // with mutex_ held: schedules a coalesced write
  // With mutex_ held: `work` on the main thread, after the timers and the
  // quit hooks are made; false without an application.
  bool onMainThread(std::function<void()> work);
  void armOnMainThread();
  void writeSoon();  // the coalescing timer fired
  bool write(bool post);

  mutable QMutex mutex_;  // guards everything below but writeMutex_
  QMutex writeMutex_;     // held for a whole write: one at a time
  QString filePath_;
  QString workingCopy_;  // QSettings' file; empty when no private copy could be made
  std::unique_ptr<FileSystem::FileLock> owner_;  // held while the store lives
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<QObject> noAutoWrite_;  // settings_' event filter
  QHash<QString, Change> changes_;        // the keys changed since the last write
  quint64 stamp_ = 0;
  std::optional<QString> unreadable_;  // why the file could not be read
  bool unreadableSaid_ = false;
  std::optional<QString> lastWriteError_;
  int writes_ = 0;
  qint64 firstChangeMs_ = -1;  // of the burst not yet written (steady clock)
  qint64 lastChangeMs_ = -1;
  std::unique_ptr<QObject> context_;  // main-thread receiver of the timers
  QTimer* coalesce_ = nullptr;        // children of context_
  QTimer* retry_ = nullptr;
  bool armQueued_ = false;
  bool closing_ = false;      // the store is going
  bool hooksOnQuit_ = false;  // the standard store: also at quit and SIGTERM
  std::unique_ptr<WorkerPool> writer_;
};
