#pragma once
// Attached media sources: which drives and cloud folders this computer
// offers to attach (available), the media files of one source (scan), and
// the cloud files whose content is not here yet (isPlaceholder,
// materialize).
//
// Where sources come from on Linux:
//   cloud folders  in the home folder: Dropbox, OneDrive, OneDrive-<account>
//                  ("OneDrive · <account>") and Box; Google Drive mounts of
//                  the desktop (gvfs, $XDG_RUNTIME_DIR/gvfs/google-drive:…);
//                  rclone mounts (type "fuse.rclone") anywhere, their kind
//                  taken from the folder's name ("GoogleDrive…", "Dropbox…",
//                  "OneDrive…", "Box…"; other names are not offered)
//   volumes        mount points directly inside the volume roots
//                  (/media/<user>, /run/media/<user>, /mnt; Volumes), read
//                  from the mount table without touching the drives; never
//                  the root file system nor a kernel pseudo file system; one
//                  mounted at a known Vavoz drive's mount point is kind vavoz
//   iCloud Drive   never offered (no Linux client)
//
// A placeholder is a file of a cloud source whose content the provider
// fetches on demand: on Linux, a file of a FUSE mount that takes less than
// an eighth of its size on disk. Reading it makes the provider fetch it.
//
// Thread contract: stateless; available, scan and isPlaceholder may run on
// any thread and block for their file-system work (scanAsync runs a scan
// on the thread pool). materialize is a coroutine of the main thread.

#include "Engine/Model/MediaSource.h"
#include "Platform/Cancel.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace MediaSources {

// The most files one scan lists.
inline constexpr int kScanCap = 5000;

struct File {
  QString path;
  qint64 size = 0;  // bytes; 0 when it cannot be read
  bool isPlaceholder = false;
  std::optional<QDateTime> modified;  // UTC

  bool operator==(const File&) const = default;
  bool isAudioOnly() const;
  bool isImage() const;
};

// The 26 folder names a scan never enters (compared exactly, case and all).
const QSet<QString>& skippedFolders();

// Where available() looks; current() is this user's.
struct Places {
  QString home;                    // the user's home folder
  QString gvfs;                    // the desktop's FUSE view of its network mounts
  QStringList volumeRoots;         // Volumes::layout().roots
  QSet<QString> vavozMountPoints;  // where known Vavoz drives are mounted now
  static Places current();
};

// Cloud folders first, then volumes; each group sorted by folder name
// (code-point order), each source with a new id. Never fails: a place that
// cannot be read adds nothing.
QList<MediaSource> available(const Places& places = Places::current());

// The media files under `source.path`, at most kScanCap (the first the walk
// meets), newest first; files without a date last, in walk order. Folders
// named in skippedFolders() and hidden entries are passed over. Empty when
// nothing is there.
QList<File> scan(const MediaSource& source);
QFuture<QList<File>> scanAsync(const MediaSource& source);

// The placeholder rule: at least 1 byte and fewer than size/8 bytes on disk.
bool isSparse(qint64 size, qint64 allocated);

// Whether the file's content is still to be fetched (the rule above, for
// any file). A file that cannot be read is not a placeholder.
bool isPlaceholder(const QString& path);

// Reads one byte of the file on a worker (so an on-demand mount fetches
// it) and waits until it is local, testing every 0.5 s: true once it is,
// false when `timeoutSeconds` pass first, when the file does not exist, or
// when it is still a placeholder as `cancel` is set (the wait ends within
// 50 ms of the cancel).
QCoro::Task<bool> materialize(QString path, double timeoutSeconds, CancelFlag cancel = {});

}  // namespace MediaSources
