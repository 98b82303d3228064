#pragma once
// Where export files go: the numbered-name rule the export sheet uses, the
// confinement of destinations that the agent and outside agents name, the
// hidden temporary file beside a destination, and the private folder for
// the exporter's other temporary files.
//
// Safety: a destination named by an agent keeps only its last path
// component, so "../x", "/etc/x" and "a/b" all land inside the export
// folder; an existing file is never chosen (a free numbered name is).
//
// Thread contract: plain functions over the file system; any thread.

#include "Engine/Export/Exporter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ExportPaths {

// `folder`/base.ext, or base 2.ext, base 3.ext, … : the first name at
// which nothing exists. `extension` without a dot.
QString numberedDestination(const QString& folder, const QString& baseName,
                            const QString& extension);

// A destination named by the agent: its last path component, any of the
// format's extension removed, "/" and leading dots dropped ("qor export"
// when nothing is left), made free by the numbered rule inside
// Exporter::defaultDirectory(), which is created when missing.
QString agentDestination(const QString& requested, Exporter::Format format);

// A new, empty, hidden file beside `destination` (same folder, so the
// finished file can be renamed into place), readable by the user only
// until it is renamed: ".<name>.part-XXXXXX.<ext>". Empty with `error` set
// when the folder cannot take it.
QString makeTemporaryBeside(const QString& destination, QString* error);

// Why nothing can be written at `destination`, for the user (a folder in
// the way, a missing folder, a file where a folder should be, a folder this
// user may not write to); nullopt when a file can be put there. Checked
// before an export renders, so a movie is never made only to be thrown
// away. A probe file is made and removed again in the folder.
std::optional<QString> destinationProblem(const QString& destination);

// `fileName` (no folder) has the form of makeTemporaryBeside's files:
// ".<name>.part-" six letters or digits "." and an export extension.
bool isPartialName(const QString& fileName);

// Removes the partial files a killed or crashed export left in `folder`:
// those whose name isPartialName, that are regular files of this user, and
// that no running export holds (a running job keeps its partial file
// locked). Anything else is kept. The paths removed.
QStringList sweepStalePartials(const QString& folder);

// The user's folders the export sheet offers (the XDG Videos, Desktop,
// Downloads and Documents folders) are made when missing; `folder` names
// one of them. True when `folder` exists afterwards; other folders are
// never made.
bool makeOfferedFolder(const QString& folder);

}  // namespace ExportPaths
