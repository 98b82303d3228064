#include "Platform/AtomicFile.h"

#include "Platform/AppPaths.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

namespace AtomicFile {

namespace {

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

Result write(const QString& path, const QByteArray& bytes, const WriteOptions& options) {
  return writeWith(
      path, [&](const Writer& writer) { return writer(bytes); }, options);
}

Result writeWith(const QString& path, const std::function<bool(const Writer&)>& fill,
                 const WriteOptions& options) {
  // A rename would put a regular file in place of a device or a pipe.
  struct stat existing {};
  if (::stat(QFile::encodeName(path).constData(), &existing) == 0 && !S_ISREG(existing.st_mode))
    return failure(path, 0, QStringLiteral("it is not a regular file"));

  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  // Each step's errno is taken before anything else can overwrite it.
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) {
    const int err = errno;
    return failure(path, err, file.errorString());
  }
  const bool ownerOnly = options.ownerOnly || AppPaths::isPrivate(path);
  if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
    const int err = errno;
    file.cancelWriting();
    return failure(path, err, {});
  }
  std::optional<Result> failed;
  const Writer writer = [&](QByteArrayView piece) {
    if (failed) return false;
    errno = 0;
    if (file.write(piece.data(), piece.size()) == piece.size()) return true;
    const int err = errno;
    failed = failure(path, err, file.errorString());
    return false;
  };
  const bool filled = fill(writer);
  if (failed || !filled) {
    file.cancelWriting();
    if (failed) return *failed;
    return {FailureCause::Other, 0, {}};
  }
  // Qt 6.4's commit() does not report a flush that fails (a full disk then
  // renames an empty or cut file over the target), so the buffered bytes are
  // flushed and made durable here, each step checked, before the rename.
  errno = 0;
  if (!file.flush()) {
    const int err = errno;
    const QString text = file.errorString();
    file.cancelWriting();
    return failure(path, err, text);
  }
  if (::fsync(file.handle()) != 0) {
    const int err = errno;
    file.cancelWriting();
    return failure(path, err, {});
  }
  // commit() renames the temporary file over the target; on failure it
  // removes the temporary file.
  errno = 0;
  if (!file.commit()) {
    const int err = errno;
    return failure(path, err, file.errorString());
  }

  if (const int err = syncFolder(QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath()))
    return failure(path, err, {});
  return {};
}

}  // namespace AtomicFile
