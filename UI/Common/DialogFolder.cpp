#include "UI/Common/DialogFolder.h"

#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DialogFolder {

Places Places::standard() {
  return {QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), QDir::homePath()};
}

QString start(UserDefaults& defaults, const Places& places) {
  const QString last = defaults.string(kLastFolderKey);
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  if (!places.videos.isEmpty() && QFileInfo(places.videos).isDir()) return places.videos;
  return places.home;
}

QString start() { return start(UserDefaults::standard()); }

void remember(const QString& chosen, UserDefaults& defaults) {
  if (chosen.isEmpty()) return;
  const QFileInfo info(chosen);
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  defaults.setString(kLastFolderKey, QDir::cleanPath(folder));
}

void remember(const QString& chosen) { remember(chosen, UserDefaults::standard()); }

}  // namespace DialogFolder
