#include "Platform/Media/MediaVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace MediaVolume {
namespace {

QString currentUser() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

bool under(const QString& path, const QString& folder) {
  return path.startsWith(folder + QLatin1Char('/'));
}

std::optional<bool> readFlag(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = f.read(16).trimmed();
  if (text == "1") return true;
  if (text == "0") return false;
  return std::nullopt;
}

}  // namespace

bool isExternalMountPath(const QString& absolutePath, const QString& user) {
  const QString p = QDir::cleanPath(absolutePath);
  if (under(p, QStringLiteral("/mnt"))) return true;
  if (user.isEmpty()) return false;
  return under(p, QStringLiteral("/media/") + user) ||
         under(p, QStringLiteral("/run/media/") + user);
}

std::optional<bool> removableFlag(unsigned major, unsigned minor, const QString& sysfsRoot) {
  const QString device = sysfsRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
  if (auto flag = readFlag(device + QStringLiteral("/removable"))) return flag;
  // A partition keeps the flag on its disk, the folder above it.
  if (QFileInfo::exists(device + QStringLiteral("/partition")))
    return readFlag(device + QStringLiteral("/../removable"));
  return std::nullopt;
}

std::optional<bool> isExternal(const QString& path, const QString& sysfsRoot) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (isExternalMountPath(absolute, currentUser())) return true;
  struct stat st {};
  if (::stat(QFile::encodeName(absolute).constData(), &st) != 0) return std::nullopt;
  return removableFlag(major(st.st_dev), minor(st.st_dev), sysfsRoot);
}

}  // namespace MediaVolume
