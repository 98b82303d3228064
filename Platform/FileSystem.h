#pragma once
// Small file-system operations that go past what Qt offers, for the engine
// (which reaches the operating system only through Platform/).
//
// Thread contract: plain functions; any thread.

#include <QFileDevice>
#include <QString>

#include <memory>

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
