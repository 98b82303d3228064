#include "Platform/Media/LocalFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>

namespace {

// "scheme:" at the start of the text, as in "http://…", "pipe:0", "concat:a|b".
bool startsWithScheme(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
  return scheme.match(text).hasMatch();
}

// The kernel's pseudo file systems: their entries call themselves regular
// files, yet some never end (/proc/kmsg) or block.
bool isPseudoFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

OpenLocalFile::OpenLocalFile(OpenLocalFile&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

OpenLocalFile& OpenLocalFile::operator=(OpenLocalFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    file_ = std::move(other.file_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenLocalFile::~OpenLocalFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
// Whether this process sees its descriptors under /proc/self/fd; looked at
// once (a process's /proc does not come and go while it runs).
bool descriptorsNamed() {
  static const bool named = QFileInfo::exists(QStringLiteral("/proc/self/fd"));
  return named;
}
}  // namespace

QString OpenLocalFile::openedPath() const {
  if (fd_ < 0 || !descriptorsNamed()) return file_.path;
  return QStringLiteral("/proc/self/fd/") + QString::number(fd_);
}

MediaResult<OpenLocalFile> openLocalFile(const QString& pathOrFileUrl) {
  QString path = pathOrFileUrl;
  if (path.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
    const QUrl url(path);
    const QString host = url.host();
    if (!url.isLocalFile() || !(host.isEmpty() || host == QStringLiteral("localhost")))
      return mediaError(MediaErrorKind::NotLocalFile, pathOrFileUrl);
    path = url.toLocalFile();
  } else if (startsWithScheme(path)) {
    return mediaError(MediaErrorKind::NotLocalFile, pathOrFileUrl);
  }
  if (path.isEmpty() || path.contains(QChar(0)))
    return mediaError(MediaErrorKind::MissingFile, pathOrFileUrl);

  const QFileInfo info(path);
  LocalFile file;
  file.path = info.absoluteFilePath();
  file.name = info.fileName().isEmpty() ? file.path : info.fileName();
  const QByteArray native = QFile::encodeName(file.path);

  // The path is looked at first so that no device is ever opened (opening
  // some has effects), then opened without blocking and judged again on the
  // descriptor: whatever is put at the path meanwhile, what was judged is
  // what is read. O_NONBLOCK: opening a named pipe does not wait for a
  // writer. Opening also proves read permission (stat does not).
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) {
    const bool denied = errno == EACCES || errno == EPERM;
    return mediaError(denied ? MediaErrorKind::Unreadable : MediaErrorKind::MissingFile, file.name);
  }
  if (!S_ISREG(st.st_mode)) return mediaError(MediaErrorKind::NotRegularFile, file.name);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return mediaError(MediaErrorKind::MissingFile, file.name);
    if (error == ENXIO) return mediaError(MediaErrorKind::NotRegularFile, file.name);
    return mediaError(MediaErrorKind::Unreadable, file.name);
  }
  // The descriptor's facts, the birth time among them, in one call; where
  // the kernel (or a sandbox) has no statx, fstat without a birth time.
  struct statx sx {};
  bool described =
      ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_TYPE);
  if (!described && (errno == ENOSYS || errno == EPERM) && ::fstat(fd, &st) == 0) {
    sx = {};
    sx.stx_mode = st.st_mode;
    sx.stx_size = st.st_size;
    described = true;
  }
  if (!described || !S_ISREG(sx.stx_mode) || isPseudoFileSystem(fd)) {
    ::close(fd);
    return mediaError(MediaErrorKind::NotRegularFile, file.name);
  }
  // Regular files ignore O_NONBLOCK; cleared so that readers sharing the
  // descriptor see ordinary reads.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  file.size = qint64(sx.stx_size);
  // Kept in UTC from the start: no conversion through the local time zone.
  // A zero time is a file system that keeps none.
  const qint64 bornMs = qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000;
  if ((sx.stx_mask & STATX_BTIME) && bornMs != 0)
    file.birthTime = QDateTime::fromMSecsSinceEpoch(bornMs, Qt::UTC);
  return OpenLocalFile(std::move(file), fd);
}

MediaResult<LocalFile> checkLocalFile(const QString& pathOrFileUrl) {
  auto opened = openLocalFile(pathOrFileUrl);
  if (!opened) return opened.error();
  return opened.value().file();
}
