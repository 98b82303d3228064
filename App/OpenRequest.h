#pragma once
// Where a URL or file handed to the application goes. Each command-line
// argument of qor-video is one request: a URL with a scheme ("qor:…",
// "file:///…") or a local path, absolute or relative to the working folder.
//
//   scheme "qor" or "qor-video"          signInCallback  (whatever the path ends in)
//   a local ".qor" file, any letter case  project
//   anything else (media, JSON, folders)  importMedia

#include <QString>
#include <QUrl>

struct OpenRequest {
  enum class Route { signInCallback, project, importMedia };

  Route route = Route::importMedia;
  QUrl url;  // local files as file URLs with absolute paths

  bool operator==(const OpenRequest&) const = default;

  // Pure apart from resolving a relative path against `workingFolder`.
  static OpenRequest classify(const QString& argument, const QString& workingFolder);
};
