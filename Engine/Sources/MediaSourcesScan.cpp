#include "Engine/Sources/MediaScan.h"
#include "Engine/Sources/MediaSources.h"
#include "Platform/FileWalk.h"
#include "Platform/Workers.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimeZone>

#include <algorithm>

namespace MediaSources {

const QSet<QString>& skippedFolders() {
  static const QSet<QString> kFolders = {"node_modules",
                                         ".git",
                                         "Library",
                                         "Applications",
                                         "System",
                                         "private",
                                         "usr",
                                         "bin",
                                         "sbin",
                                         "opt",
                                         "cores",
                                         ".Trashes",
                                         ".Trash",
                                         ".Spotlight-V100",
                                         ".fseventsd",
                                         ".TemporaryItems",
                                         ".DocumentRevisions-V100",
                                         "Backups.backupdb",
                                         "DerivedData",
                                         "Pods",
                                         "build",
                                         "dist",
                                         ".cache",
                                         "__pycache__",
                                         "venv",
                                         ".venv"};
  return kFolders;
}

bool isSparse(qint64 size, qint64 allocated) { return size >= 1 && allocated < size / 8; }

QList<File> scan(const MediaSource& source) {
  QList<File> files;
  if (source.path.isEmpty() || !QFileInfo::exists(source.path)) return files;
  const bool cloud = isCloudMediaSourceKind(source.kind);
  const QSet<QString>& media = MediaScan::mediaExtensions();
  const QSet<QString>& skipped = skippedFolders();
  FileWalk::walk(source.path, [&](const FileWalk::Entry& entry) {
    if (entry.isDirectory())
      return skipped.contains(entry.name()) ? FileWalk::Step::skipChildren : FileWalk::Step::next;
    if (!media.contains(MediaScan::extensionOf(entry.name()))) return FileWalk::Step::next;
    if (files.size() >= kScanCap) return FileWalk::Step::stop;
    File file;
    file.path = entry.path();
    if (const auto st = entry.stat()) {
      file.size = st->size;
      file.isPlaceholder = cloud && isSparse(st->size, st->allocated);
      file.modified = QDateTime::fromMSecsSinceEpoch(st->modifiedMs, Qt::UTC);
    }
    files.append(std::move(file));
    return FileWalk::Step::next;
  });
  std::stable_sort(files.begin(), files.end(), [](const File& a, const File& b) {
    if (!a.modified || !b.modified) return a.modified.has_value() && !b.modified.has_value();
    return *a.modified > *b.modified;
  });
  return files;
}

QFuture<QList<File>> scanAsync(const MediaSource& source) {
  return Workers::fileWalks().run([source] { return scan(source); });
}

}  // namespace MediaSources
