#pragma once
// The application's data folder: $XDG_DATA_HOME/qor-video (usually
// ~/.local/share/qor-video). Every cache, autosave and user catalogue lives
// below it. Folders are made on demand; callers never create the root.

#include <QString>

namespace AppPaths {

// The root data folder, created when missing.
QString dataRoot();

// `dataRoot()/<name>` as a folder, created when missing ("projects", "skills").
QString dataFolder(const QString& name);

// `dataRoot()/<name>` as a file path; its parent folder is created, the file
// is not ("autosave.qor", "mcp.sock").
QString dataFile(const QString& name);

// The folder that holds the user-defaults file: $XDG_CONFIG_HOME/qor-video.
QString configRoot();

}  // namespace AppPaths
