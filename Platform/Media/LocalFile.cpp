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

QString OpenLocalFile::openedPath() const {
  const QString own = QStringLiteral("/proc/self/fd/") + QString::number(fd_);
  return fd_ >= 0 && QFileInfo::exists(own) ? own : file_.path;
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
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || isPseudoFileSystem(fd)) {
    ::close(fd);
    return mediaError(MediaErrorKind::NotRegularFile, file.name);
  }
  // Regular files ignore O_NONBLOCK; cleared so that readers sharing the
  // descriptor see ordinary reads.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  file.size = qint64(st.st_size);
  const QDateTime born = info.birthTime();
  if (born.isValid()) file.birthTime = born.toUTC();
  return OpenLocalFile(std::move(file), fd);
}

MediaResult<LocalFile> checkLocalFile(const QString& pathOrFileUrl) {
  auto opened = openLocalFile(pathOrFileUrl);
  if (!opened) return opened.error();
  return opened.value().file();
}
