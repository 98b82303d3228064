#include "Platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FileSystem {

QFileDevice::Permissions newFilePermissions() {
  // umask() can only be read by setting it, which races with other threads
  // creating files; the kernel reports it in the process status instead.
  int umaskBits = 022;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("Umask:")) umaskBits = line.mid(6).trimmed().toInt(nullptr, 8);
  const int mode = 0666 & ~umaskBits;
  QFileDevice::Permissions p;
  if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
  if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
  if (mode & 0040) p |= QFileDevice::ReadGroup;
  if (mode & 0020) p |= QFileDevice::WriteGroup;
  if (mode & 0004) p |= QFileDevice::ReadOther;
  if (mode & 0002) p |= QFileDevice::WriteOther;
  return p;
}

bool renameReplacing(const QString& from, const QString& to, QString* error) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (std::rename(source.constData(), target.constData()) == 0) return true;
  if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool makePrivateFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  return (st.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

bool isOwnRegularFile(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::getuid();
}

namespace {

// A plain number, so that it outlives every destructor: pooled writes may
// still sweep while the process's statics are torn down.
const qint64 kProcessStartMs = QDateTime::currentMSecsSinceEpoch();

// The path itself, or its nearest ancestor that exists.
QByteArray existingPart(const QString& path) {
  QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  while (!info.exists() && info.absolutePath() != info.absoluteFilePath())
    info = QFileInfo(info.absolutePath());
  return QFile::encodeName(info.absoluteFilePath());
}

}  // namespace

bool sameDevice(const QString& a, const QString& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(existingPart(a).constData(), &first) == 0 &&
         ::stat(existingPart(b).constData(), &second) == 0 && first.st_dev == second.st_dev;
}

int writeAccess(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0 ? 0 : errno;
}

QDateTime processStart() { return QDateTime::fromMSecsSinceEpoch(kProcessStartMs, Qt::UTC); }

QStringList removeLeftovers(const QString& folder, const Leftovers& which) {
  QStringList removed;
  if (folder.isEmpty()) return removed;
  const QDir dir(folder);
  const QFileInfoList entries =
      dir.entryInfoList({which.pattern}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (which.isLeftover && !which.isLeftover(entry.fileName())) continue;
    const QString path = entry.filePath();
    if (!isOwnRegularFile(path)) continue;
    if (which.changedBefore && !(entry.lastModified().toUTC() < *which.changedBefore)) continue;
    const auto lock = FileLock::tryExclusive(path);
    if (!lock) continue;
    if (QFile::remove(path)) removed.append(path);
  }
  return removed;
}

QStringList removeLeftoversOnce(const QString& folder, const Leftovers& which) {
  // Never destroyed: an atomic write on a pool may sweep during exit.
  static QMutex* const mutex = new QMutex;
  static QSet<QString>* const swept = new QSet<QString>;
  {
    const QMutexLocker lock(mutex);
    const QString key = QDir::cleanPath(folder) + u'\n' + which.pattern;
    if (swept->contains(key)) return {};
    swept->insert(key);
  }
  return removeLeftovers(folder, which);
}

std::unique_ptr<FileLock> FileLock::tryExclusive(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() { ::close(fd_); }

}  // namespace FileSystem
