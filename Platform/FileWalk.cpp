#include "Platform/FileWalk.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileWalk {

namespace {

Stat fromStat(const struct stat& st) {
  Stat s;
  s.size = qint64(st.st_size);
  s.allocated = qint64(st.st_blocks) * 512;
  s.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  s.isDirectory = S_ISDIR(st.st_mode);
  return s;
}

}  // namespace

std::optional<Stat> stat(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return fromStat(st);
}

bool isMountPoint(const QString& path) {
  const QByteArray self = QFile::encodeName(path);
  struct stat st {
  }, parent{};
  if (::lstat(self.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::stat((self + "/..").constData(), &parent) != 0) return false;
  return st.st_dev != parent.st_dev;
}

QString Entry::path() const { return *folder_ + u'/' + name_; }

std::optional<Stat> Entry::stat() const {
  struct stat st {};
  if (::fstatat(dirFd_, rawName_.constData(), &st, 0) != 0) return std::nullopt;
  return fromStat(st);
}

struct Walker {
  const std::function<Step(const Entry&)>& visit;
  bool stopped = false;

  // Takes over `fd`, a folder opened for reading.
  void folder(int fd, const QString& path, int depth) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    Entry entry;
    entry.dirFd_ = fd;
    entry.folder_ = &path;
    entry.depth_ = depth;
    while (!stopped) {
      const dirent* d = ::readdir(dir);
      if (!d) break;
      if (d->d_name[0] == '.') continue;  // hidden, "." and ".."
      entry.rawName_ = QByteArray(d->d_name);
      entry.name_ = QFile::decodeName(entry.rawName_);
      bool isDir = d->d_type == DT_DIR;
      if (d->d_type == DT_UNKNOWN) {
        struct stat st {};
        isDir = ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      entry.isDirectory_ = isDir;
      const Step step = visit(entry);
      if (step == Step::stop) {
        stopped = true;
        break;
      }
      if (!isDir || step == Step::skipChildren || depth >= kMaxDepth) continue;
      const int child = ::openat(fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) folder(child, entry.path(), depth + 1);
    }
    ::closedir(dir);
  }
};

bool walk(const QString& root, const std::function<Step(const Entry&)>& visit) {
  const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  QString clean = QDir::cleanPath(root);
  if (clean == QLatin1String("/")) clean.clear();  // entries "/x", not "//x"
  Walker walker{visit};
  walker.folder(fd, clean, 1);
  return true;
}

}  // namespace FileWalk
