#pragma once
// Attaching a source to the document: the one write behind the library
// panel's "Add a source" and the agent's "attach_source". Two sources are
// the same source when their path texts are equal.
//
//   attach   one undo step appending the source, then the analytics event
//            "library_source_added" {"kind": raw kind}; nothing at all when
//            a source at that path is attached already or the commit is
//            refused
//
// Callers decide what follows (the panel shows the source; the tool hands
// it to the indexer) and how the change is committed: the panel writes the
// store directly, a tool through its call's right to write.
//
// Thread contract: main thread (it reads and writes the document).

#include "Engine/Model/MediaSource.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectStore.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace LibrarySources {

// The first source of `state` whose path is `path`.
std::optional<MediaSource> attachedAt(const ProjectState& state, const QString& path);

// Commits one undoable change; false when it was refused (nothing recorded).
using Commit = std::function<bool(const ProjectStore::Change&)>;
// Sends one analytics event; may be empty.
using Capture = std::function<void(QString, QVariantMap)>;

struct Attached {
  enum class Outcome { added, alreadyAttached, refused };
  Outcome outcome = Outcome::refused;
  // The source as the document holds it: the one recorded earlier when the
  // path was attached already, else `source` itself.
  MediaSource source;
};

Attached attach(const ProjectState& current, const MediaSource& source, const Commit& commit,
                const Capture& capture);

}  // namespace LibrarySources
