#include "Platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kFolderName = QStringLiteral("qor-video");

QString ensured(const QString& path) {
  QDir().mkpath(path);
  return path;
}

}  // namespace

namespace AppPaths {

QString dataRoot() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return ensured(base + QLatin1Char('/') + kFolderName);
}

QString dataFolder(const QString& name) { return ensured(dataRoot() + QLatin1Char('/') + name); }

QString dataFile(const QString& name) {
  const QString path = dataRoot() + QLatin1Char('/') + name;
  ensured(QFileInfo(path).absolutePath());
  return path;
}

QString configRoot() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return ensured(base + QLatin1Char('/') + kFolderName);
}

}  // namespace AppPaths
