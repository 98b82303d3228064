#include "Engine/Project/DiskGuard.h"

#include "Platform/DiskWords.h"

#include "Engine/Project/FileWrites.h"
#include "Platform/AppPaths.h"
#include "Platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace DiskGuard {

namespace {

const QString kEmDash = QStringLiteral(" \u2014 ");

QString folderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

// Probes a killed process left in qor's private temporary folder, swept at
// the guard's first use in this process.
void sweepOwnProbesOnce(const QString& own) {
  (void)FileSystem::removeLeftoversOnce(own, {QLatin1String(kProbeFileName), {}, {}});
}

}  // namespace

Failure Failure::outOfSpace(qint64 free, qint64 needed) {
  Failure f;
  f.kind = Kind::outOfSpace;
  f.free = free;
  f.needed = needed;
  f.what_ = f.message().toUtf8();
  return f;
}

Failure Failure::notWritable(QString path, QString reason) {
  Failure f;
  f.kind = Kind::notWritable;
  f.path = std::move(path);
  f.reason = std::move(reason);
  f.what_ = f.message().toUtf8();
  return f;
}

QString Failure::message() const {
  if (kind == Kind::notWritable)
    return QStringLiteral("qor can't write to ") + path + kEmDash + reason +
           QStringLiteral(
               ". Check the folder's permissions, or whether its drive is mounted "
               "read-only.");
  return DiskWords::fullDiskSentence(needed, free);
}

const char* Failure::what() const noexcept { return what_.constData(); }

bool Failure::operator==(const Failure& o) const {
  if (kind != o.kind) return false;
  if (kind == Kind::outOfSpace) return free == o.free && needed == o.needed;
  return path == o.path && reason == o.reason;
}

QString formatSize(qint64 bytes) { return DiskWords::formatSize(bytes); }

std::optional<qint64> availableBytes(const QString& path) {
  QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  while (!info.exists()) {
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath()) return std::nullopt;
    info = QFileInfo(parent);
  }
  const QStorageInfo storage(info.absoluteFilePath());
  if (!storage.isValid() || !storage.isReady()) return std::nullopt;
  const qint64 available = storage.bytesAvailable();
  if (available < 0) return std::nullopt;
  return available;
}

void ensureWritable(const QString& folder, qint64 needBytes, const Probe& probe) {
  const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  std::error_code ec;
  std::filesystem::create_directories(QFile::encodeName(path).toStdString(), ec);
  if (ec) throw Failure::notWritable(path, FileWrites::describe(ec.value()));

  const qint64 needed = needBytes + kSafetyMargin;
  const auto available = probe.available ? probe.available(path) : availableBytes(path);
  if (available && *available < needed) throw Failure::outOfSpace(*available, needed);

  // Failures are told as the folder's own, wherever the probe went.
  const QString inFolder = path + QLatin1Char('/') + QLatin1String(kProbeFileName);
  const auto refuse = [&](const SystemError& error) {
    if (auto failure = translate(error, inFolder)) throw *failure;
    throw Failure::notWritable(path, error.description);
  };
  // On the device of qor's private temporary folder the probe goes there,
  // where every process's first use sweeps what a killed one left; the
  // folder's own permissions are asked of the system. Elsewhere it goes
  // into the folder, whose next probe sweeps it.
  const QString own = AppPaths::privateTemporaryFolder();
  const bool aside = !own.isEmpty() && FileSystem::sameDevice(own, path);
  if (aside) {
    sweepOwnProbesOnce(own);
    if (const int err = FileSystem::writeAccess(path)) refuse({err, FileWrites::describe(err)});
  } else {
    sweepProbes(path);
  }
  const QString probeFile =
      aside ? own + QLatin1Char('/') + QLatin1String(kProbeFileName) : inFolder;
  const QByteArray oneZero(1, '\0');
  const auto error = probe.write ? probe.write(probeFile, oneZero)
                                 : FileWrites::replaceAtomically(probeFile, oneZero);
  QFile::remove(probeFile);
  if (error) refuse(*error);
}

QStringList sweepProbes(const QString& folder) {
  const QString name = QLatin1String(kProbeFileName);
  return FileSystem::removeLeftovers(folder, {name, {}, {}});
}

std::optional<Failure> translate(const SystemError& error, const std::optional<QString>& writing) {
  switch (error.code) {
    case ENOSPC:
    case EDQUOT: {
      const auto free = writing ? availableBytes(folderOf(*writing)) : std::nullopt;
      return Failure::outOfSpace(free.value_or(0), kSafetyMargin);
    }
    case EACCES:
    case EPERM:
    case EROFS:
      return Failure::notWritable(writing ? folderOf(*writing) : QStringLiteral("that location"),
                                  error.description);
    default:
      return std::nullopt;
  }
}

}  // namespace DiskGuard
