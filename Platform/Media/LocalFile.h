#pragma once
// The gate every media path passes before a decoder sees it: only an
// existing, readable, regular file on this computer gets through. URLs and
// protocol names ("http://…", "pipe:0"), folders, devices, sockets, pipes
// and the kernel's pseudo files are refused here, so no library's protocol
// handling is ever reached and no read can block.
// A "file://" URL is accepted and turned into its path.

#include "Platform/Media/MediaResult.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

struct LocalFile {
  QString path;     // absolute; symbolic links are followed when checked, not rewritten
  QString name;     // the file name, for messages
  qint64 size = 0;  // bytes
  std::optional<QDateTime> birthTime;  // UTC; absent where the file system keeps none

  bool operator==(const LocalFile&) const = default;
};

// A checked file held open, so that what was checked is what is read: the
// path is opened without blocking (a named pipe or a device cannot stall the
// open) and judged on the open descriptor (fstat), which must be a regular
// file on a real file system (the kernel's pseudo file systems, such as
// /proc and /sys, report endless or blocking entries as regular files).
// Move-only; closes the descriptor when destroyed. Thread-safe to create;
// one thread at a time uses it.
class OpenLocalFile {
 public:
  OpenLocalFile() = default;
  OpenLocalFile(LocalFile file, int fd) : file_(std::move(file)), fd_(fd) {}
  OpenLocalFile(OpenLocalFile&& other) noexcept;
  OpenLocalFile& operator=(OpenLocalFile&& other) noexcept;
  OpenLocalFile(const OpenLocalFile&) = delete;
  OpenLocalFile& operator=(const OpenLocalFile&) = delete;
  ~OpenLocalFile();

  const LocalFile& file() const { return file_; }
  int fd() const { return fd_; }
  // A name of this very open file ("/proc/self/fd/N"), for libraries that
  // open by name: opening it opens the checked file, whatever has been put
  // at the original path since. The original path when /proc is missing.
  QString openedPath() const;

 private:
  LocalFile file_;
  int fd_ = -1;
};

// Opens and checks `pathOrFileUrl` and reads its size and creation time.
// Thread-safe. Errors: NotLocalFile, MissingFile, NotRegularFile, Unreadable.
MediaResult<OpenLocalFile> openLocalFile(const QString& pathOrFileUrl);

// openLocalFile, closed again: the checks and the facts only.
MediaResult<LocalFile> checkLocalFile(const QString& pathOrFileUrl);
