#include "Engine/Export/ExportPaths.h"

#include "Platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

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

std::optional<QString> destinationProblem(const QString& destination) {
  const QFileInfo info(destination);
  if (info.isDir())
    return QStringLiteral("There is a folder at %1, where the file would go. Choose another name")
        .arg(info.absoluteFilePath());
  const QString folder = info.absolutePath();
  if (!QFileInfo(folder).isDir()) {
    // The nearest part of the path that exists says what is wrong.
    QString existing = folder;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
      existing = QFileInfo(existing).absolutePath();
    if (QFileInfo::exists(existing) && !QFileInfo(existing).isDir())
      return QStringLiteral("%1 is a file, not a folder").arg(existing);
    return QStringLiteral("The folder %1 does not exist").arg(folder);
  }
  QString why;
  const QString probe = makeTemporaryBeside(destination, &why);
  if (probe.isEmpty()) return why;
  QFile::remove(probe);
  return std::nullopt;
}

bool isPartialName(const QString& fileName) {
  // QTemporaryFile fills the six X with letters and digits.
  static const QRegularExpression pattern(
      QStringLiteral("^\\..+\\.part-[A-Za-z0-9]{6}\\.(mp4|mov|m4a)$"));
  return pattern.match(fileName).hasMatch();
}

QStringList sweepStalePartials(const QString& folder) {
  return FileSystem::removeLeftovers(folder, {QStringLiteral(".*.part-*"), isPartialName, {}});
}

bool makeOfferedFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return true;
  const QString wanted = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  for (auto location : {QStandardPaths::MoviesLocation, QStandardPaths::DesktopLocation,
                        QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
    const QString offered = QStandardPaths::writableLocation(location);
    if (offered.isEmpty() || QDir::cleanPath(offered) != wanted) continue;
    return QDir().mkpath(wanted);
  }
  return false;
}

}  // namespace ExportPaths
