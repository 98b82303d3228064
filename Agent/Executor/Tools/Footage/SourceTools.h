#pragma once
// "attach_source" (SourceTools.cpp): a drive, card, cloud folder or plain
// folder attached to the project as a footage source without importing
// anything, then handed to the background indexer of attached sources; with
// neither a path nor a name, the list of what can be attached. `describe` is
// the one-record summary of an attached source that the tool answers with.
//
// Which folders may be attached: the read rule of FileTools.h (the home
// folder without hidden parts, the volume roots, the attached sources), or
// exactly a root that MediaSources::available() offers (the desktop's gvfs
// mounts lie outside the read rule); never "/" nor a system folder (/etc,
// /usr, /var, ...), whatever else would allow it. A path is judged before
// anything is looked at there, so a refused path gets the same answer
// whether or not it exists.
//
// Kinds: a path on a volume (Volumes::locate: /media/<user>,
// /run/media/<user>, /mnt) that the available list does not hold attaches
// as `volume`, any other as `folder`; a path the list holds takes that
// entry's kind, name and id.
//
// The write is LibrarySources::attach, committed through the call's right
// to write (EditTools::Edit): a stopped call attaches nothing and does not
// touch the indexer. A path attached already changes nothing in the
// document; its recorded source is ensured again so indexing resumes.
//
// Thread contract: main thread. The source's media files are counted by a
// scan on Qt's pool (a whole card can take seconds); the document is written
// before that.

#include "Agent/Executor/Tools/Support/FootageServices.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Sources/MediaSources.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace SourceTools {

void registerTools(ToolBodies::Table& table);  // "attach_source"

// `Services` (ToolServices::sources): Support/FootageServices.h.

// {"name", "path", "kind" (its label), "mounted"} and, when the indexer has
// published progress for the path, "indexed" (done + skipped),
// "indexedDense" (dense + skipped) and "total"; otherwise only "indexed",
// the count of files in the source's index store.
QJsonObject describe(const MediaSource& source);

// Why `path` (absolute, cleaned) may not be attached, as a sentence for the
// model, or nothing when it may; `available` is what can be attached now.
std::optional<QString> refusal(const QString& path, const ProjectState& project,
                               const QList<MediaSource>& available);

}  // namespace SourceTools
