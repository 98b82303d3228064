#pragma once
// Small file-system operations that go past what Qt offers, for the engine
// (which reaches the operating system only through Platform/).
//
// Thread contract: plain functions; any thread.

#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace FileSystem {

// The permissions a new file of this process gets: 0666 less the process's
// umask (022 when it cannot be read).
QFileDevice::Permissions newFilePermissions();

// Renames `from` to `to` in one step (both in the same file system),
// replacing a file at `to`. A folder at `to` is never replaced. False, with
// the system's reason in `error` (may be null), when the rename failed.
bool renameReplacing(const QString& from, const QString& to, QString* error = nullptr);

// `path` is a folder of this user, made when missing, with mode 0700 (set
// when it had another). False when it cannot be made, is not a folder (a
// link to one does not count) or belongs to someone else.
bool makePrivateFolder(const QString& path);

// `path` itself (a link is not followed) is a regular file owned by this
// process's user.
bool isOwnRegularFile(const QString& path);

// Whether the two paths (each the path itself, or its nearest existing
// ancestor) lie on one file system, so a file can be renamed from one to the
// other. False when either cannot be read.
bool sameDevice(const QString& a, const QString& b);

// 0 when this process may create files in the folder `path`, else the errno
// that says why not (EACCES, EROFS, ENOENT, …). Nothing is written.
int writeAccess(const QString& path);

// When this process started (when this library was loaded): a file changed
// since may be one another running process is still writing.
QDateTime processStart();

// Which files of a folder are left over from a stopped process.
struct Leftovers {
  QString pattern;  // wildcard of their names; hidden names are matched too
  // Of the names the pattern matches, those that are leftovers.
  std::function<bool(const QString& name)> isLeftover;
  // When set, files changed at or after it are kept.
  std::optional<QDateTime> changedBefore;
};

// Removes the files a killed or crashed process left in `folder`: those
// `which` names, that are regular files of this user and that no running
// process holds locked (a writer that locks its file while it writes keeps
// it; a killed one's lock went with it). Anything else is kept. The paths
// removed.
QStringList removeLeftovers(const QString& folder, const Leftovers& which);
// removeLeftovers at most once a process for each folder and pattern: at
// the first use of a store, before it writes anything of its own. Later
// calls remove nothing.
QStringList removeLeftoversOnce(const QString& folder, const Leftovers& which);

// An advisory lock on a file (flock), held for the lock's lifetime and
// dropped by the system when the process ends, however it ends. Each lock
// opens the file anew, so two locks of one process exclude each other too.
class FileLock {
 public:
  // The exclusive lock of the file at `path` (never created here), or null
  // when it cannot be opened or someone else holds a lock on it.
  static std::unique_ptr<FileLock> tryExclusive(const QString& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace FileSystem
