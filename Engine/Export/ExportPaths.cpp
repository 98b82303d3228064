#include "Engine/Export/ExportPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace ExportPaths {

QString numberedDestination(const QString& folder, const QString& baseName,
                            const QString& extension) {
  const QDir dir(folder);
  QString candidate = dir.filePath(baseName + QLatin1Char('.') + extension);
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
    candidate = dir.filePath(baseName + QLatin1Char(' ') + QString::number(n) + QLatin1Char('.') +
                             extension);
  return candidate;
}

QString agentDestination(const QString& requested, Exporter::Format format) {
  const QString extension = Exporter::fileExtension(format);
  QString name = requested;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1).trimmed();
  const QString suffix = QLatin1Char('.') + extension;
  if (name.endsWith(suffix, Qt::CaseInsensitive)) name.chop(suffix.size());
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("qor export");
  const QString folder = Exporter::defaultDirectory();
  QDir().mkpath(folder);  // the Videos folder may not exist yet on a fresh account
  return numberedDestination(folder, name, extension);
}

QString makeTemporaryBeside(const QString& destination, QString* error) {
  const QFileInfo info(destination);
  const QString folder = info.absolutePath();
  if (!QFileInfo(folder).isDir()) {
    *error = QStringLiteral("The folder %1 does not exist").arg(folder);
    return {};
  }
  // Hidden, and with the destination's extension (muxers look at it).
  QTemporaryFile file(QDir(folder).filePath(QLatin1Char('.') + info.completeBaseName() +
                                            QStringLiteral(".part-XXXXXX.") + info.suffix()));
  file.setAutoRemove(false);
  if (!file.open()) {
    *error = QStringLiteral("The folder %1 cannot be written: %2").arg(folder, file.errorString());
    return {};
  }
  return file.fileName();
}

QString privateTemporaryFolder() {
  QString root = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString path;
  if (!root.isEmpty() && QFileInfo(root).isDir() && QFileInfo(root).isWritable())
    path = QDir(root).filePath(QStringLiteral("qor-video"));
  else
    path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
               .filePath(QStringLiteral("qor-video/tmp"));
  if (!QDir().mkpath(path)) return {};
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return {};
  if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return {};
  return path;
}

}  // namespace ExportPaths
