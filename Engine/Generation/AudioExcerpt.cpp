#include "Engine/Generation/AudioExcerpt.h"

#include "Platform/AppPaths.h"
#include "Platform/CacheKey.h"
#include "Platform/FileSystem.h"
#include "Platform/QorError.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <cmath>
#include <optional>

namespace AudioExcerpt {

namespace {

using Result = AudioRangeWriter::Result;
using Status = Result::Status;

constexpr qint64 kBytesPerSecond = 16000;

// Hundredths of a second, truncated toward zero.
QString hundredths(double seconds) {
  const double h = std::trunc(seconds * 100);
  return QString::number(std::isfinite(h) ? qint64(h) : 0);
}

// The writes under way, by excerpt path (main thread): a second request
// for one name waits for the first's file.
struct Write {
  quint64 serial = 0;
  QFuture<Result> future;
};
QHash<QString, Write>& inFlight() {
  static QHash<QString, Write> writes;
  return writes;
}

quint64 nextSerial() {
  static quint64 serial = 0;
  return ++serial;
}

void guard(const QString& folder, qint64 bytes) {
  if (seams().ensureWritable)
    seams().ensureWritable(folder, bytes);
  else
    DiskGuard::ensureWritable(folder, bytes);
}

}  // namespace

qint64 guardBytes(double seconds) {
  const double s = std::isfinite(seconds) ? std::max(seconds, 1.0) : 1.0;
  return qint64(s * double(kBytesPerSecond));
}

QString fileName(const QString& sourcePath, double sourceStart, double sourceDuration) {
  QFileInfo info(sourcePath);
  info.setCaching(false);
  const bool readable = info.exists();
  const qint64 size = readable ? info.size() : 0;
  const qint64 modified = readable ? info.lastModified().toMSecsSinceEpoch() : 0;
  const QString identity = CacheKey::forParts({sourcePath, QString::number(modified)}, 8);
  return QStringLiteral("qor-audio-") + info.fileName() + QLatin1Char('-') + QString::number(size) +
         QLatin1Char('-') + hundredths(sourceStart) + QLatin1Char('-') +
         hundredths(sourceDuration) + QLatin1Char('-') + identity + QStringLiteral(".m4a");
}

Seams& seams() {
  static Seams s;
  return s;
}

WorkerPool& worker() {
  // Stopped with the application object, before the statics its work reads
  // are torn down.
  static WorkerPool& made =
      Workers::named(QStringLiteral("qor.voiceAudio"), 1, QThread::InheritPriority);
  return made;
}

QFuture<Result> onWorker(CancelFlag cancel, std::function<Result()> work) {
  return worker().run([cancel, work = std::move(work)] {
    const CancelFlags::Held held = worker().hold(cancel);
    return work();
  });
}

QCoro::Task<QString> exportAudioRange(QUrl sourceURL, double sourceStart, double sourceDuration,
                                      CancelFlag cancel) {
  const QString source = sourceURL.isLocalFile() ? sourceURL.toLocalFile() : QString();
  if (source.isEmpty()) throw QorError::readFailed(kUnreadable);
  QString folder = seams().folder.isEmpty() ? AppPaths::privateTemporaryFolder() : seams().folder;
  if (folder.isEmpty())
    throw DiskGuard::Failure::notWritable(
        AppPaths::privateTemporaryFolder(),
        QStringLiteral("the private temporary folder cannot be made"));
  const QString path = folder + QLatin1Char('/') + fileName(source, sourceStart, sourceDuration);

  Write write = inFlight().value(path);
  if (write.serial == 0) {
    // Only a regular file of this user is reused; a link or a file of
    // someone else under the name is replaced, never read or followed.
    if (FileSystem::isOwnRegularFile(path)) co_return path;
    guard(folder, guardBytes(sourceDuration));
    write.serial = nextSerial();
    write.future = onWorker(cancel, [source, sourceStart, sourceDuration, path, cancel] {
      return AudioRangeWriter::excerpt(source, sourceStart, sourceDuration, path, cancel);
    });
    inFlight().insert(path, write);
  }
  const Result result = co_await write.future;
  if (inFlight().value(path).serial == write.serial) inFlight().remove(path);
  cancel.throwIfCancelled();
  switch (result.status) {
    case Status::written:
      co_return path;
    case Status::cancelled:
      throw CancelledError{};
    case Status::noAudio:
      throw QorError::readFailed(kUnreadable);
    case Status::failed:
      break;
  }
  if (!result.unwritable) throw QorError::readFailed(kUnreadable);
  // The writer names no errno: ask the guard again, which tells a full disk
  // or a folder that refuses writes from any other failure.
  guard(folder, guardBytes(sourceDuration));
  throw QorError::exportFailed(result.message);
}

}  // namespace AudioExcerpt
