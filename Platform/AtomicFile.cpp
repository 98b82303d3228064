#include "Platform/AtomicFile.h"

#include "Platform/AppPaths.h"
#include "Platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

namespace AtomicFile {

namespace {

// Plain characters, not a QString: pooled writes may run while the
// process's statics are torn down.
constexpr QLatin1StringView kTemporaryPrefix(".qor-save-");
// Enough of the target's name to tell whose a leftover was, short enough
// that the temporary's name stays within NAME_MAX.
constexpr qsizetype kNameInTemporary = 64;
constexpr qsizetype kBufferBytes = 256 * 1024;

Result failure(const QString& path, int errorNumber, const QString& fallbackReason) {
  const FailureCause cause = causeOf(errorNumber);
  QString reason;
  switch (cause) {
    case FailureCause::DiskFull:
      reason = QStringLiteral("the disk is full");
      break;
    case FailureCause::NotWritable:
      reason = errorNumber == EROFS ? QStringLiteral("the disk is read-only")
                                    : QStringLiteral("the folder can't be written to");
      break;
    case FailureCause::Other:
    case FailureCause::None:
      reason = errorNumber != 0 ? qt_error_string(errorNumber) : fallbackReason;
      // System texts start with a capital; here they continue a sentence.
      if (!reason.isEmpty()) reason[0] = reason[0].toLower();
      break;
  }
  const QString name = QFileInfo(path).fileName();
  return {cause == FailureCause::None ? FailureCause::Other : cause, errorNumber,
          QStringLiteral("Couldn't save \"%1\": %2.").arg(name, reason)};
}

// Makes the rename inside `folder` durable. Filesystems that can't flush a
// folder (EINVAL, ENOTSUP) count as done.
int syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
  ::close(fd);
  return err;
}

// The file a write to `path` replaces: `path`, or what the link at `path`
// points to.
QString finalPath(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Creates a new temporary file beside `target` (O_EXCL, never through a
// link) with `mode` less the umask; the descriptor, or -1 with errno set.
int createTemporary(const QString& target, mode_t mode, QString* temporary) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const QFileInfo info(target);
  const QString tail = info.fileName().left(kNameInTemporary);
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString random;
    for (int i = 0; i < 6; ++i)
      random +=
          QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    const QString candidate =
        QDir(info.absolutePath()).filePath(QString(kTemporaryPrefix) + random + u'-' + tail);
    const int fd = ::open(QFile::encodeName(candidate).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      *temporary = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Writes all of `bytes` to `fd`; 0, or the errno of the failing write.
int writeAll(int fd, const char* bytes, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes += n;
    size -= n;
  }
  return 0;
}

}  // namespace

FailureCause causeOf(int errorNumber) {
  switch (errorNumber) {
    case 0:
      return FailureCause::None;
    case ENOSPC:
    case EDQUOT:
      return FailureCause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return FailureCause::NotWritable;
    default:
      return FailureCause::Other;
  }
}

bool isTemporaryName(const QString& fileName) {
  // Never destroyed, for the same reason.
  static const QRegularExpression* const pattern =
      new QRegularExpression(QStringLiteral("^\\.qor-save-[A-Za-z0-9]{6}-.+$"));
  return pattern->match(fileName).hasMatch();
}

QStringList sweepLeftovers(const QString& folder) {
  return FileSystem::removeLeftoversOnce(
      folder, {QString(kTemporaryPrefix) + u'*', isTemporaryName, FileSystem::processStart()});
}

Result write(const QString& path, const QByteArray& bytes, const WriteOptions& options) {
  return writeWith(
      path, [&](const Writer& writer) { return writer(bytes); }, options);
}

Result writeWith(const QString& path, const std::function<bool(const Writer&)>& fill,
                 const WriteOptions& options) {
  struct stat existing {};
  const QByteArray native = QFile::encodeName(path);
  const bool atLink = ::lstat(native.constData(), &existing) == 0 && S_ISLNK(existing.st_mode);
  if (atLink && !options.followLink)
    return failure(path, 0, QStringLiteral("a link stands at its name"));
  const QString target = finalPath(path);
  // A rename would put a regular file in place of a device or a pipe.
  const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    return failure(path, 0, QStringLiteral("it is not a regular file"));

  const QString folder = QFileInfo(target).absolutePath();
  (void)sweepLeftovers(folder);

  const bool ownerOnly = options.ownerOnly || AppPaths::isPrivate(path);
  QString temporary;
  errno = 0;
  const int fd = createTemporary(target, ownerOnly ? 0600 : 0666, &temporary);
  if (fd < 0) return failure(path, errno, {});
  // The lock tells a sweep of another process that this write is alive;
  // the system drops it when the process ends, however it ends.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  auto abandon = [&](int err) {
    ::unlink(QFile::encodeName(temporary).constData());
    ::close(fd);
    return failure(path, err, {});
  };
  // An existing target's permissions are kept; a new file has the umask's.
  if (exists && !ownerOnly && ::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(errno);

  std::optional<int> failed;
  QByteArray buffer;
  auto drain = [&] {
    if (buffer.isEmpty() || failed) return;
    if (const int err = writeAll(fd, buffer.constData(), buffer.size())) failed = err;
    buffer.clear();
  };
  const Writer writer = [&](QByteArrayView piece) {
    if (failed) return false;
    if (piece.size() >= kBufferBytes) {
      drain();
      if (!failed)
        if (const int err = writeAll(fd, piece.data(), piece.size())) failed = err;
    } else {
      buffer.append(piece);
      if (buffer.size() >= kBufferBytes) drain();
    }
    return !failed;
  };
  const bool filled = fill(writer);
  if (failed) return abandon(*failed);
  if (!filled) {
    Result cancelled = abandon(0);
    cancelled.errorText.clear();
    return cancelled;
  }
  drain();
  if (failed) return abandon(*failed);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) !=
      0)
    return abandon(errno);
  ::close(fd);
  if (const int err = syncFolder(folder)) return failure(path, err, {});
  return {};
}

}  // namespace AtomicFile
