#pragma once
// The application's data folder: $XDG_DATA_HOME/qor-video (usually
// ~/.local/share/qor-video). Every cache, autosave and user catalogue lives
// below it. Folders are made on demand; callers never create the root.
//
// The data and settings folders are private to the user: every folder made
// here is created 0700 whatever the umask, the two roots are narrowed to
// 0700 when an older run left them open, and every file qor writes inside
// them is 0600: AtomicFile does it for its writes (isPrivate()), other
// writers call keepPrivate(), UserDefaults makes its own file so. Folders elsewhere (a project the
// user saved next to their media) keep the user's umask.

#include <QString>

#include <optional>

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

// True when `path` lies in the data or the settings folder (or is one of
// them). Lexical: nothing is created or resolved.
bool isPrivate(const QString& path);

// Narrows the file `path` to 0600 when it lies in the data or settings
// folder (isPrivate); nothing elsewhere. For writers that can't use
// AtomicFile (a muxer opening its own file): call it right after the file is
// created, before anything is written into it. False when chmod failed.
bool keepPrivate(const QString& path);

// Creates `path` and its missing parents: 0700 when the folder is private
// (isPrivate) or lies above a private root, else with the umask's mode.
// False when it could not be made; errno then tells why.
bool makeFolder(const QString& path);

// The private temporary folder of exports, transcriptions, recordings and
// web pages, made on demand with mode 0700: $XDG_RUNTIME_DIR/qor-video when
// the session has one, else $XDG_CACHE_HOME/qor-video/tmp. Empty when it
// cannot be made private.
QString privateTemporaryFolder();

// A file the package installs under share/ ("qor-video/…"), clean and
// absolute: beside the program first (<program folder>/../share/, which a
// build or an unpacked archive has), then in each of the system's data
// folders ($XDG_DATA_HOME, $XDG_DATA_DIRS); nothing when none holds it.
std::optional<QString> installedShareFile(const QString& relative);

}  // namespace AppPaths
