#pragma once
// The one way project files, their backups and write probes reach the disk:
// AtomicFile's durable replacement (temporary file synced, renamed over the
// destination, folder synced; never written in place), with the errno kept
// for DiskGuard and a fault hook for tests. Thread-safe.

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
