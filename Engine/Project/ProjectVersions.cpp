#include "Engine/Project/ProjectVersions.h"

#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectFile.h"
#include "Platform/AppPaths.h"
#include "Platform/FileRead.h"
#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>

ProjectVersions::ProjectVersions(Clock now) : now_(std::move(now)) {}

ProjectVersions& ProjectVersions::shared() {
  static ProjectVersions instance;
  return instance;
}

QString ProjectVersions::folderFor(const QString& file) {
  const QFileInfo info(file);
  return info.absolutePath() + QStringLiteral("/.qor-versions/") + info.completeBaseName();
}

QString ProjectVersions::nameFor(const QDateTime& moment, bool shrank, int repeat) {
  QString name = moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) + QLatin1Char('Z');
  if (repeat >= 2) name += QLatin1Char('_') + QString::number(repeat);
  if (shrank) name += QStringLiteral("-shrank");
  return name + QStringLiteral(".qor");
}

bool ProjectVersions::shrinks(qint64 oldSize, qint64 newSize) {
  return 0.75 * double(oldSize) > double(newSize);
}

namespace {

void reportNotKept(const QString& file, const QString& reason) {
  Log::outputLine(QStringLiteral("qor"), QStringLiteral("could not keep a version of ") +
                                             QFileInfo(file).fileName() + QStringLiteral(": ") +
                                             reason);
}

}  // namespace

void ProjectVersions::rearm(const QString& file) {
  QMutexLocker lock(&lock_);
  lastVersionAt_.remove(file);
}

std::optional<QString> ProjectVersions::keep(const QString& file, const QByteArray& newBytes) {
  // Nothing to keep when the file can't be read, most often because it does
  // not exist yet; a file too large to load again is not worth keeping.
  const FileRead::Result current = FileRead::readAll(file, ProjectFile::kReadLimit);
  if (!current.ok()) return std::nullopt;
  const QByteArray& old = current.bytes;
  if (old == newBytes) return std::nullopt;

  const bool shrank = shrinks(old.size(), newBytes.size());
  QDateTime moment;
  {
    QMutexLocker lock(&lock_);
    moment = now_();
    const auto last = lastVersionAt_.constFind(file);
    if (!shrank && last != lastVersionAt_.constEnd() && last->msecsTo(moment) <= kIntervalMs)
      return std::nullopt;
    lastVersionAt_.insert(file, moment);
  }

  const QString folder = folderFor(file);
  // Backups of files in the data folder are as private as the files.
  if (!AppPaths::makeFolder(folder)) {
    reportNotKept(file, FileWrites::describe(errno));
    return std::nullopt;
  }

  QString target;
  {
    // Two backups within one second would share a name; the later one takes
    // the next free repeat number instead of replacing the earlier.
    QMutexLocker lock(&naming_);
    for (int repeat = 1;; ++repeat) {
      target = folder + QLatin1Char('/') + nameFor(moment, shrank, repeat);
      if (!QFileInfo::exists(target)) break;
    }
    if (const auto error = FileWrites::replaceAtomically(target, old)) {
      reportNotKept(file, error->description);
      return std::nullopt;
    }
  }
  prune(folder);
  return target;
}

void ProjectVersions::discard(const QString& backup, const QString& file, const QString& reason) {
  QFile::remove(backup);
  reportNotKept(file, reason);
}

void ProjectVersions::prune(const QString& folder) {
  QDir dir(folder);
  QStringList names =
      dir.entryList({QStringLiteral("*.qor")}, QDir::Files | QDir::Hidden, QDir::NoSort);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const QString& n) { return QFileInfo(n).suffix() != u"qor"; }),
              names.end());
  std::sort(names.begin(), names.end());
  for (qsizetype i = 0; i + kMaxVersions < names.size(); ++i) dir.remove(names.at(i));
}
