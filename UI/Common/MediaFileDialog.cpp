#include "UI/Common/MediaFileDialog.h"

#include "Engine/Sources/MediaScan.h"
#include "UI/Common/DialogFolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace MediaFileDialog {

QString patterns() {
  // Chosen by name, a file is kept whatever its extension; these decode too.
  static const QStringList kAlsoByName = {"qt", "mpg", "mpeg", "aif", "opus", "tif"};
  QStringList extensions = MediaScan::mediaExtensions().values();
  for (const QString& extra : kAlsoByName)
    if (!extensions.contains(extra)) extensions.append(extra);
  extensions.sort();
  QStringList out;
  out.reserve(extensions.size());
  for (const QString& extension : extensions) out.append(QStringLiteral("*.") + extension);
  return out.join(QLatin1Char(' '));
}

std::optional<QList<QUrl>> choose(QWidget* parent, bool withProjects) {
  const QString filter =
      withProjects
          ? QStringLiteral("Media and projects (*.qor %1);;qor projects (*.qor)").arg(patterns())
          : QStringLiteral("Movies, sounds and pictures (%1)").arg(patterns());
  const QList<QUrl> urls = QFileDialog::getOpenFileUrls(
      parent, QString(), QUrl::fromLocalFile(DialogFolder::start()), filter);
  if (urls.isEmpty()) return std::nullopt;
  if (urls.first().isLocalFile()) DialogFolder::remember(urls.first().toLocalFile());
  return urls;
}

std::optional<QUrl> chooseFolder(QWidget* parent) {
  const QUrl folder = QFileDialog::getExistingDirectoryUrl(
      parent, QStringLiteral("Import a folder"), QUrl::fromLocalFile(DialogFolder::start()));
  if (folder.isEmpty()) return std::nullopt;
  // The next dialog opens beside it, among its sibling folders.
  if (folder.isLocalFile()) DialogFolder::remember(QFileInfo(folder.toLocalFile()).absolutePath());
  return folder;
}

}  // namespace MediaFileDialog
