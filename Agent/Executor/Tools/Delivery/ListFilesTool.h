#pragma once
// "list_files": one folder of the file system at a time, read-only, judged
// by the read rule of Support/FileTools.h before anything there is looked at.
//
// The default folder: "/Volumes" has no Linux meaning, so a listing without
// a path shows the first mounted volume under /media/<user> or
// /run/media/<user> (in that order, volumes by name), else the XDG Videos
// folder.
//
// Thread contract: `defaultFolder` reads the file system and may run on any
// thread; `listing` blocks for its folder read (the tool runs it on a
// worker).

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QJsonObject>
#include <QString>

namespace ListFilesTool {

void registerTools(ToolBodies::Table& table);  // "list_files"

// At most this many entries per listing.
inline constexpr int kMaxEntries = 500;

QString defaultFolder();

// The "list_files" result for an existing folder `path` (already judged by
// the read rule): {"path", "entries", "note" at kMaxEntries}.
QJsonObject listing(const QString& path);

}  // namespace ListFilesTool
