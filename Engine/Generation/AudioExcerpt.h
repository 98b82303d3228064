#pragma once
// Audio excerpts: a time range of a media file's sound copied into an M4A
// file that the voice services take (isolation, re-voicing, cloning).
//
// Excerpts live in the private temporary folder (AppPaths::
// privateTemporaryFolder, mode 0700; $XDG_RUNTIME_DIR/qor-video when the
// session has one), named
//
//   "qor-audio-" <source file name> "-" <size> "-" <S> "-" <D> "-" <hash> ".m4a"
//
// with S and D the start and duration in hundredths of a second, truncated
// toward zero, the source's size in bytes (0 when its attributes cannot be
// read) and the first 8 hex digits of SHA-256 of "<path>|<mtime ms>", so two
// files of one name and size in different folders, or a file edited since,
// never share an excerpt. The name is the cache key: a request whose name
// exists as a regular file of this user is answered with it, unchecked and
// unwritten. Anything else under that name (a link, another user's file) is
// never followed nor reused: it is replaced by a fresh excerpt. Excerpts
// are never deleted by the application; the session's end clears the
// runtime folder.
//
// Writing runs on the voice-audio worker (worker(): one thread, named
// "qor.voiceAudio", stopped when the application object goes), never on
// Qt's global pool. Concurrent requests for one name share one write.
//
// Thread contract: exportAudioRange runs on the main thread (a coroutine
// resumed there); fileName and guardBytes are plain functions.

#include "Engine/Project/DiskGuard.h"
#include "Platform/Cancel.h"
#include "Platform/Media/AudioRangeWriter.h"
#include "Platform/Workers.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>

#include <qcoro/qcorotask.h>

namespace AudioExcerpt {

// "Couldn't read the clip's audio": the source has no sound that decodes.
// Thrown as QorError::readFailed with this text.
inline const QString kUnreadable = QStringLiteral("Couldn't read the clip's audio");

// The bytes asked of the disk guard for `seconds` of excerpt: max(seconds,
// 1) × 16,000, truncated.
qint64 guardBytes(double seconds);

// The excerpt's file name (no folder) for a source path; reads the
// source's size and modification time.
QString fileName(const QString& sourcePath, double sourceStart, double sourceDuration);

// The excerpt of `sourceDuration` seconds of `sourceURL` from `sourceStart`
// (source seconds): the path of an M4A file. Throws DiskGuard::Failure (no
// room or no right to write, checked before writing for guardBytes, or the
// writer's own failure read by DiskGuard::translate), QorError readFailed
// kUnreadable (no sound in the source, or it cannot be opened), QorError
// exportFailed (any other write failure) or CancelledError once `cancel`
// is raised.
QCoro::Task<QString> exportAudioRange(QUrl sourceURL, double sourceStart, double sourceDuration,
                                      CancelFlag cancel = {});

// What exportAudioRange reaches outside; tests replace parts of it. Main
// thread.
struct Seams {
  QString folder;  // empty: AppPaths::privateTemporaryFolder()
  // The disk guard: throws DiskGuard::Failure when `folder` cannot take
  // `bytes`. Empty: DiskGuard::ensureWritable.
  std::function<void(const QString& folder, qint64 bytes)> ensureWritable;
};
Seams& seams();

// The voice-audio worker: one thread, "qor.voiceAudio". Excerpts and
// blends run here; stopped (queued work dropped, running work waited for)
// when the application object is destroyed.
WorkerPool& worker();
// Runs one write on the worker. `cancel` is also raised when the worker
// stops, so a long write ends early at teardown. Main thread.
QFuture<AudioRangeWriter::Result> onWorker(CancelFlag cancel,
                                           std::function<AudioRangeWriter::Result()> work);

}  // namespace AudioExcerpt
