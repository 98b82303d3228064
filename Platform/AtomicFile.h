#pragma once
// Atomic, durable file writes: the bytes go to a temporary file beside the
// target, which is flushed to disk and then renamed over the target; the
// containing folder is flushed as well so the rename survives a crash. A
// reader sees the old file or the new one, never a mix, and a failed write
// leaves an existing target byte-for-byte intact and no temporary file.
//
// The folder must exist; it is not created here. A target that exists but is
// not a regular file (a folder, a device, a pipe) is refused, never replaced.
// A symbolic link at the target's name is refused by default, the link and
// what it points to left as they were: a link planted in one of qor's own
// folders would send a token, a conversation or a cache elsewhere. Only a
// caller writing a file of the user's own choosing (a project, which the
// user may have linked to where it lives) follows one, with
// WriteOptions::followLink.
//
// The temporary file is ".qor-save-XXXXXX-<name>" in the target's folder,
// locked while it is written. A process killed mid-write leaves it there:
// the first write of a process into a folder removes such files that no
// writer holds and that are older than the process (sweepLeftovers), so a
// temporary copy of a secret does not outlive the next run's first save.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace AtomicFile {

enum class FailureCause {
  None,
  DiskFull,     // ENOSPC, EDQUOT
  NotWritable,  // EACCES, EPERM, EROFS
  Other,
};

struct Result {
  FailureCause cause = FailureCause::None;
  int errorNumber = 0;  // the errno of the failing step; 0 when none applies
  QString errorText;    // for the user: names the file and what went wrong

  bool ok() const { return cause == FailureCause::None; }
};

struct WriteOptions {
  // Permissions 0600 for the new file (cookies, secrets). Files inside the
  // data and settings folders (AppPaths::isPrivate) always get them.
  // Otherwise an existing target's permissions are kept and a new file gets
  // the default.
  bool ownerOnly = false;
  // A symbolic link at the target's name is followed (the file it points to
  // is replaced) instead of refused. Only for files of the user's own
  // choosing; the caller says why where it sets it.
  bool followLink = false;
};

// The cause an errno value stands for.
FailureCause causeOf(int errorNumber);

Result write(const QString& path, const QByteArray& bytes, const WriteOptions& options = {});

// write() for bytes that are produced piece by piece (a copy made while the
// source is parsed): `fill` gets a writer for each piece and returns true
// when every piece was handed over. A false return, or a failing piece,
// leaves the target as it was; for a false return errorText is empty.
using Writer = std::function<bool(QByteArrayView piece)>;
Result writeWith(const QString& path, const std::function<bool(const Writer&)>& fill,
                 const WriteOptions& options = {});

// Whether `fileName` is the name of one of write()'s temporary files.
bool isTemporaryName(const QString& fileName);

// Removes from `folder` the temporary files of writes that a killed process
// left (named as above, this user's, unlocked, changed before this process
// started); the paths removed. At most once a process for each folder, so a
// store calls it at its first use; write() calls it for its target's folder.
QStringList sweepLeftovers(const QString& folder);

}  // namespace AtomicFile
