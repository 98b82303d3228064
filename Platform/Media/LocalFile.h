#pragma once
// The gate every media path passes before a decoder sees it: only an
// existing, readable, regular file on this computer gets through. URLs and
// protocol names ("http://…", "pipe:0"), folders, devices, sockets and pipes
// are refused here, so no library's protocol handling is ever reached.
// A "file://" URL is accepted and turned into its path.

#include "Platform/Media/MediaResult.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct LocalFile {
  QString path;     // absolute; symbolic links are followed when checked, not rewritten
  QString name;     // the file name, for messages
  qint64 size = 0;  // bytes
  std::optional<QDateTime> birthTime;  // UTC; absent where the file system keeps none

  bool operator==(const LocalFile&) const = default;
};

// Checks `pathOrFileUrl` and reads its size and creation time. Thread-safe.
// Errors: NotLocalFile, MissingFile, NotRegularFile, Unreadable.
MediaResult<LocalFile> checkLocalFile(const QString& pathOrFileUrl);
