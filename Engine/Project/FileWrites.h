#pragma once
// The one way project files and their backups reach the disk: the complete
// bytes go to a temporary file in the destination's folder, which is synced
// and renamed over the destination; the folder is synced afterwards, so a
// reader (or a crash) sees the old file or the new one, never a mix, and the
// rename survives a power cut. The destination is never written in place.
// Thread-safe.

#include "Engine/Project/DiskGuard.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace FileWrites {

// Returns nullopt on success, else the failing call's errno and description.
// On failure the destination is untouched and no temporary file is left.
std::optional<DiskGuard::SystemError> replaceAtomically(const QString& path,
                                                        const QByteArray& bytes);

// Fault injection for tests: when set, called before every write with the
// destination; an error it returns fails that write before anything is
// written. Pass an empty function to remove it.
using FaultHook = std::function<std::optional<DiskGuard::SystemError>(const QString& path)>;
void setFaultHook(FaultHook hook);

// The description of errno `code`.
QString describe(int code);

}  // namespace FileWrites
