#include "Engine/Project/FileWrites.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QMutex& hookMutex() {
  static QMutex m;
  return m;
}

FileWrites::FaultHook& hook() {
  static FileWrites::FaultHook h;
  return h;
}

DiskGuard::SystemError failure(int code) {
  return {code, FileWrites::describe(code)};
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

}  // namespace

namespace FileWrites {

QString describe(int code) {
  return QString::fromStdString(std::generic_category().message(code));
}

void setFaultHook(FaultHook h) {
  QMutexLocker lock(&hookMutex());
  hook() = std::move(h);
}

std::optional<DiskGuard::SystemError> replaceAtomically(const QString& path,
                                                        const QByteArray& bytes) {
  {
    QMutexLocker lock(&hookMutex());
    if (hook())
      if (auto injected = hook()(path)) return injected;
  }
  const QFileInfo info(path);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                      info.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure(errno);

  auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(temp.constData());
    return failure(code);
  };
  if (::fchmod(fd, 0644) != 0) return abandon(errno);
  if (!writeAll(fd, bytes)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.constData());
    return failure(code);
  }
  if (::rename(temp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
    const int code = errno;
    ::unlink(temp.constData());
    return failure(code);
  }
  // The rename is only durable once the folder entry is on disk.
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const int rc = ::fsync(dir);
    const int code = errno;
    ::close(dir);
    if (rc != 0 && code != EINVAL) return failure(code);
  }
  return std::nullopt;
}

}  // namespace FileWrites
