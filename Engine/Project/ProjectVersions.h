#pragma once
// Dated backups of project files. Before a project file is overwritten, its
// previous bytes are copied to <folder>/.qor-versions/<name>/ under the UTC
// moment of the backup ("2025-03-07T14-05-09Z.qor", "-shrank" before ".qor"
// when the new bytes are under three quarters of the old size). At most one
// backup per file every 30 s, except that a shrinking overwrite always backs
// up; at most 20 ".qor" files per backups folder, the oldest names removed.
//
// The interval is kept per file path as the caller passes it (callers pass
// one form of each path). A backup that failed, or that was given up to make
// room for the save (discard()), still restarts the interval, unless the save
// then failed too (rearm()): the save that next succeeds, a Retry within
// the 30 s included, keeps the file's old bytes.
//
// Thread contract: keep() and discard() may run on any thread at once;
// lastVersionAt_ is guarded by lock_, the choice of a free backup name by
// naming_.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

class ProjectVersions {
 public:
  using Clock = std::function<QDateTime()>;

  static constexpr int kMaxVersions = 20;
  static constexpr qint64 kIntervalMs = 30'000;

  explicit ProjectVersions(Clock now = &QDateTime::currentDateTimeUtc);

  // The process-wide instance used by every save.
  static ProjectVersions& shared();

  // ".qor-versions/<file name without extension>" beside `file`.
  static QString folderFor(const QString& file);
  // "2025-03-07T14-05-09Z.qor"; "…Z-shrank.qor" when `shrank`; a `repeat` of
  // 2 or more (another backup already holds the second) gives "…Z_2.qor",
  // which sorts after the first one.
  static QString nameFor(const QDateTime& moment, bool shrank, int repeat = 1);
  // 0.75 × old size > new size, in floating point.
  static bool shrinks(qint64 oldSize, qint64 newSize);

  // Copies the current bytes of `file` aside before `newBytes` replace them,
  // when the rules above ask for it, and returns the backup's path (none
  // when nothing was kept). Never throws; a failed backup prints "qor: could
  // not keep a version of <file name>: <reason>" on standard output.
  std::optional<QString> keep(const QString& file, const QByteArray& newBytes);

  // Removes a backup keep() just made of `file` (a copy of its unchanged
  // bytes) so the save can use its room, and prints the same line with
  // `reason`.
  void discard(const QString& backup, const QString& file, const QString& reason);

  // Forgets the interval of `file`: its next overwrite keeps a backup. For a
  // save that failed with no backup of the unchanged bytes left behind.
  void rearm(const QString& file);

 private:
  void prune(const QString& folder);

  Clock now_;
  QMutex lock_;
  QHash<QString, QDateTime> lastVersionAt_;  // guarded by lock_
  QMutex naming_;
};
