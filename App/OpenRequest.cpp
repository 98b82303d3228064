#include "App/OpenRequest.h"

#include "Engine/Project/ProjectFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A URL when the argument parses as one with a scheme of two or more
// characters; anything else, and every absolute path, is a local path.
QUrl toUrl(const QString& argument, const QString& workingFolder) {
  if (!argument.startsWith(QLatin1Char('/'))) {
    const QUrl url(argument, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1) return url;
  }
  return QUrl::fromLocalFile(QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument)));
}

}  // namespace

OpenRequest OpenRequest::classify(const QString& argument, const QString& workingFolder) {
  OpenRequest request;
  request.url = toUrl(argument, workingFolder);
  const QString scheme = request.url.scheme();
  if (scheme == QLatin1String("qor") || scheme == QLatin1String("qor-video")) {
    request.route = Route::signInCallback;
  } else if (request.url.isLocalFile() &&
             QFileInfo(request.url.toLocalFile()).suffix().toLower() == ProjectFile::extension()) {
    request.route = Route::project;
  }
  return request;
}
