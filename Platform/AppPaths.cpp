#include "Platform/AppPaths.h"
#include "Platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

const QString kFolderName = QStringLiteral("qor-video");

constexpr mode_t kPrivateMode = S_IRWXU;  // 0700

QString dataRootPath() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QLatin1Char('/') + kFolderName);
}

QString configRootPath() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QLatin1Char('/') + kFolderName);
}

bool within(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString cleanAbsolute(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Narrows a root an older run made with the umask's mode; only the owner can
// change it, and a failure leaves it as it was.
void narrow(const QString& root) {
  struct stat st {};
  const QByteArray name = QFile::encodeName(root);
  if (::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0)
    ::chmod(name.constData(), kPrivateMode);
}

QString ensuredRoot(const QString& root) {
  AppPaths::makeFolder(root);
  narrow(root);
  return root;
}

}  // namespace

namespace AppPaths {

QString dataRoot() { return ensuredRoot(dataRootPath()); }

QString dataFolder(const QString& name) {
  const QString path = dataRoot() + QLatin1Char('/') + name;
  makeFolder(path);
  return path;
}

QString dataFile(const QString& name) {
  const QString path = dataRoot() + QLatin1Char('/') + name;
  makeFolder(QFileInfo(path).absolutePath());
  return path;
}

QString configRoot() { return ensuredRoot(configRootPath()); }

bool isPrivate(const QString& path) {
  if (path.isEmpty()) return false;
  const QString clean = cleanAbsolute(path);
  return within(clean, dataRootPath()) || within(clean, configRootPath());
}

bool keepPrivate(const QString& path) {
  if (!isPrivate(path)) return true;
  return ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
}

bool makeFolder(const QString& path) {
  const QString clean = cleanAbsolute(path);
  const QString roots[] = {dataRootPath(), configRootPath()};
  // Missing folders from the top down; the XDG base folders above a root
  // are private too when they are made here.
  QStringList missing;
  for (QString at = clean; !QFileInfo::exists(at); at = QFileInfo(at).absolutePath()) {
    missing.prepend(at);
    if (at == QLatin1String("/")) break;
  }
  for (const QString& folder : missing) {
    bool isPrivateFolder = false;
    for (const QString& root : roots)
      if (within(folder, root) || within(root, folder)) isPrivateFolder = true;
    const mode_t mode = isPrivateFolder ? kPrivateMode : (S_IRWXU | S_IRWXG | S_IRWXO);
    if (::mkdir(QFile::encodeName(folder).constData(), mode) != 0 && errno != EEXIST) return false;
  }
  if (QFileInfo(clean).isDir()) return true;
  errno = ENOTDIR;
  return false;
}

QString privateTemporaryFolder() {
  QString root = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString path;
  if (!root.isEmpty() && QFileInfo(root).isDir() && QFileInfo(root).isWritable())
    path = QDir(root).filePath(QStringLiteral("qor-video"));
  else
    path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
               .filePath(QStringLiteral("qor-video/tmp"));
  return FileSystem::makePrivateFolder(path) ? path : QString();
}

std::optional<QString> installedShareFile(const QString& relative) {
  QStringList candidates;
  if (QCoreApplication::instance())
    candidates << QDir(QCoreApplication::applicationDirPath())
                      .absoluteFilePath(QStringLiteral("../share/") + relative);
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    candidates << QDir(dir).absoluteFilePath(relative);
  for (const QString& c : candidates)
    if (QFileInfo(c).isFile()) return QDir::cleanPath(QFileInfo(c).absoluteFilePath());
  return std::nullopt;
}

}  // namespace AppPaths
