// The read rule and the upload rule of the tools that name paths.

#include "Agent/Executor/Tools/Support/FileTools.h"

#include "Agent/Executor/ToolOutput.h"
#include "Platform/AppPaths.h"
#include "Platform/Volumes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace FileTools {

namespace {

bool isUnder(const QString& path, const QString& root) {
  if (root.isEmpty()) return false;
  if (root == QLatin1String("/")) return true;
  return path == root || path.startsWith(root + QLatin1Char('/'));
}

// `root` resolved when it exists, else cleaned.
QString resolvedRoot(const QString& root) {
  const QString real = QFileInfo(root).canonicalFilePath();
  return real.isEmpty() ? QDir::cleanPath(root) : real;
}

QStringList allowedRoots(const ProjectState& project) {
  QStringList roots{QDir::homePath(), QStringLiteral("/media"), QStringLiteral("/run/media"),
                    QStringLiteral("/mnt")};
  roots += Volumes::layout().roots;
  for (const MediaSource& source : project.sources)
    if (!source.path.isEmpty()) roots << source.path;
  return roots;
}

}  // namespace

QString expandTilde(const QString& path) {
  if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
    return QDir::homePath() + path.mid(1);
  return path;
}

QString resolvedPath(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString real = QFileInfo(absolute).canonicalFilePath();
  if (!real.isEmpty()) return real;
  // Not there: resolve the nearest folder that is, keep the rest as written.
  QString head = absolute;
  QString tail;
  while (!head.isEmpty() && head != QLatin1String("/")) {
    const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
    tail = head.mid(slash) + tail;
    head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    const QString resolvedHead = QFileInfo(head).canonicalFilePath();
    if (!resolvedHead.isEmpty())
      return QDir::cleanPath((resolvedHead == QLatin1String("/") ? QString() : resolvedHead) +
                             tail);
  }
  return absolute;
}

std::optional<QString> refusal(const QString& path, const ProjectState& project) {
  const QString resolved = resolvedPath(path);
  for (const QString& part : resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (part.startsWith(QLatin1Char('.')))
      return QStringLiteral("Refused: ") + resolved +
             QStringLiteral(
                 " is hidden (a name beginning with a dot), where keys and settings "
                 "are kept. Ask the user to move the media somewhere visible.");
  for (const QString& own : {AppPaths::dataRoot(), AppPaths::configRoot()})
    if (isUnder(resolved, resolvedRoot(own)))
      return QStringLiteral("Refused: ") + resolved +
             QStringLiteral(" is qor's own private folder, which I do not read.");
  for (const QString& root : allowedRoots(project))
    if (isUnder(resolved, resolvedRoot(root))) return std::nullopt;
  return QStringLiteral("Refused: ") + resolved +
         QStringLiteral(
             " is outside the places I may read (the home folder, /media, /run/media, /mnt and "
             "the project's attached sources). Ask the user to move the files there or to "
             "attach the folder as a source.");
}

std::optional<QString> uploadRefusal(const QString& path, const ProjectState& project) {
  // qor's own media: what it generated, fetched, lifted or was handed.
  static const QStringList kOwnMedia{QStringLiteral("sounds"),     QStringLiteral("video"),
                                     QStringLiteral("references"), QStringLiteral("lifted"),
                                     QStringLiteral("drops"),      QStringLiteral("web-motion")};
  const QString resolved = resolvedPath(path);
  const QString data = resolvedRoot(AppPaths::dataRoot());
  if (isUnder(resolved, data) && resolved != data) {
    const QStringList below =
        resolved.mid(data.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool hidden = std::any_of(below.begin(), below.end(), [](const QString& part) {
      return part.startsWith(QLatin1Char('.'));
    });
    if (below.size() > 1 && kOwnMedia.contains(below.front()) && !hidden) return std::nullopt;
  }
  return refusal(path, project);
}

std::optional<QString> uploadRefusal(const QUrl& url, const ProjectState& project) {
  if (!url.isLocalFile())
    return QStringLiteral("Refused: ") + url.toDisplayString() +
           QStringLiteral(" is not a file on this computer.");
  return uploadRefusal(url.toLocalFile(), project);
}

std::function<bool(const QString& resolvedPath)> uploadAllowance(ProjectState project) {
  return [project = std::move(project)](const QString& resolvedPath) {
    return !uploadRefusal(resolvedPath, project);
  };
}

QJsonObject refusalResult(const QString& sentence) {
  return {{QStringLiteral("error"), sentence},
          {QStringLiteral("cause"), QStringLiteral("outside_allowed_folders")},
          {QStringLiteral("retryable"), false}};
}

}  // namespace FileTools
