// "attach_source": resolves what the model named (a path, else the name of
// an attachable drive or cloud folder), judges it (SourceTools.h), attaches
// it in one undo step unless its path is attached already, ensures it with
// the indexer and counts its media files. Every failure is a result with
// "error" and "available" (the attachable entries, possibly none); the
// document and the indexer are untouched by a failure.

#include "Agent/Executor/Tools/Footage/SourceTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Footage/SourceStore.h"
#include "Engine/Footage/VisualSearch.h"
#include "Engine/Library/LibrarySources.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/Volumes.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace SourceTools {

namespace {

using ToolOutput::json;

const QString kAttachedNote = QStringLiteral(
    "Attached. qor is looking through it in the background (a few dozen frames a clip, low "
    "priority); find_moments works immediately on what has been looked at and gets better as it "
    "finishes \u2014 check `coverage` in its results.");

// Folders of the system itself: never footage, and some hold secrets.
const QStringList& systemFolders() {
  static const QStringList kFolders{"/bin",    "/boot", "/dev",  "/etc", "/lib", "/lib32", "/lib64",
                                    "/libx32", "/proc", "/sbin", "/sys", "/usr", "/var"};
  return kFolders;
}

bool isUnder(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + u'/');
}

// "/" itself, or a system folder or anything in one, unless it lies in the
// home folder (a home under /var stays the user's).
bool isSystemPath(const QString& resolved) {
  if (resolved == QLatin1String("/")) return true;
  const QString home = FileTools::resolvedPath(QDir::homePath());
  if (home != QLatin1String("/") && isUnder(resolved, home)) return false;
  return std::any_of(systemFolders().begin(), systemFolders().end(),
                     [&](const QString& folder) { return isUnder(resolved, folder); });
}

QJsonArray availableEntries(const QList<MediaSource>& available) {
  QJsonArray entries;
  for (const MediaSource& s : available)
    entries.append(QJsonObject{{QStringLiteral("name"), s.name},
                               {QStringLiteral("path"), s.path},
                               {QStringLiteral("kind"), mediaSourceKindLabel(s.kind)}});
  return entries;
}

QJsonObject failure(QJsonObject result, const QJsonArray& available) {
  result.insert(QStringLiteral("available"), available);
  return result;
}

QJsonObject failure(const QString& text, const QJsonArray& available) {
  return failure(ToolOutput::error(text), available);
}

// The first available source named `name`, ignoring case; else the first
// whose name contains it.
std::optional<MediaSource> byName(const QList<MediaSource>& available, const QString& name) {
  const QString wanted = name.toLower();
  for (const MediaSource& s : available)
    if (s.name.toLower() == wanted) return s;
  for (const MediaSource& s : available)
    if (s.name.toLower().contains(wanted)) return s;
  return std::nullopt;
}

// What a path names: the entry of the available list with exactly this
// path, else a new source of it.
MediaSource sourceAt(const QString& path, const QList<MediaSource>& available) {
  for (const MediaSource& s : available)
    if (s.path == path) return s;
  MediaSource s;
  s.kind = Volumes::locate(path) ? MediaSource::Kind::volume : MediaSource::Kind::folder;
  s.name = QFileInfo(path).fileName();
  s.path = path;
  return s;
}

// Videos: the files that are neither pictures nor sound files.
qsizetype videoCount(const QList<MediaSources::File>& files) {
  qsizetype n = 0;
  for (const MediaSources::File& f : files)
    if (!f.isImage() && !f.isAudioOnly()) ++n;
  return n;
}

QCoro::Task<ToolResult> attachSource(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const Services& s = ToolServices::of(context).sources;
  const QString path = ToolInput::text(input, QStringLiteral("path")).value_or(QString()).trimmed();
  const QString name = ToolInput::text(input, QStringLiteral("name")).value_or(QString()).trimmed();
  const QList<MediaSource> available = s.available ? s.available() : QList<MediaSource>{};
  const QJsonArray entries = availableEntries(available);
  ProjectStore& store = *context.store;

  MediaSource chosen;
  if (!path.isEmpty()) {
    const QString expanded =
        QDir::cleanPath(QFileInfo(FileTools::expandTilde(path)).absoluteFilePath());
    if (const auto refused = refusal(expanded, store.state(), available))
      co_return json(failure(FileTools::refusalResult(*refused), entries));
    if (!QFileInfo(expanded).isDir())
      co_return json(failure(QStringLiteral("No folder at ") + expanded, entries));
    chosen = sourceAt(expanded, available);
  } else if (!name.isEmpty()) {
    const std::optional<MediaSource> named = byName(available, name);
    if (!named)
      co_return json(failure(QStringLiteral("No mounted drive called ") + name + u'.', entries));
    if (const auto refused = refusal(named->path, store.state(), available))
      co_return json(failure(FileTools::refusalResult(*refused), entries));
    chosen = *named;
  } else {
    co_return json(failure(QStringLiteral("Give a path or the name of a mounted drive."), entries));
  }

  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const LibrarySources::Attached attached = LibrarySources::attach(
      store.state(), chosen,
      [&](const ProjectStore::Change& change) { return edit.commit(store, change); }, s.capture);
  if (attached.outcome == LibrarySources::Attached::Outcome::refused)
    co_return json(EditTools::stoppedError());
  QList<MediaSource> ensured;  // no braced list: g++ 12 mis-compiles them in coroutines
  ensured.append(attached.source);
  if (s.ensure) s.ensure(ensured);
  if (attached.outcome == LibrarySources::Attached::Outcome::alreadyAttached)
    co_return json(QJsonObject{{QStringLiteral("ok"), true},
                               {QStringLiteral("alreadyAttached"), true},
                               {QStringLiteral("source"), describe(attached.source)}});

  const auto scan = s.scan;
  const MediaSource source = attached.source;
  QFuture<QList<MediaSources::File>> listing = Workers::fileWalks().run(
      [scan, source] { return scan ? scan(source) : QList<MediaSources::File>{}; });
  const QList<MediaSources::File> files = co_await listing;
  co_return json(QJsonObject{{QStringLiteral("ok"), true},
                             {QStringLiteral("source"), describe(source)},
                             {QStringLiteral("files"), qint64(files.size())},
                             {QStringLiteral("videos"), qint64(videoCount(files))},
                             {QStringLiteral("note"), kAttachedNote}});
}

}  // namespace

Services defaultServices() {
  Services s;
  s.available = [] { return MediaSources::available(); };
  s.ensure = [](const QList<MediaSource>& sources) { SourceIndexer::shared().ensure(sources); };
  s.scan = [](const MediaSource& source) { return MediaSources::scan(source); };
  s.capture = [](QString event, QVariantMap properties) {
    QorAnalytics::capture(event, properties);
  };
  return s;
}

QJsonObject describe(const MediaSource& source) {
  QJsonObject d{
      {QStringLiteral("name"), source.name},
      {QStringLiteral("path"), source.path},
      {QStringLiteral("kind"), mediaSourceKindLabel(source.kind)},
      {QStringLiteral("mounted"), !source.path.isEmpty() && QFileInfo::exists(source.path)}};
  const QHash<QString, SourceIndexer::Progress>& progress = SourceIndexer::shared().progress();
  if (const auto it = progress.constFind(source.path); it != progress.constEnd()) {
    d.insert(QStringLiteral("indexed"), it->done + it->skipped);
    d.insert(QStringLiteral("indexedDense"), it->dense + it->skipped);
    d.insert(QStringLiteral("total"), it->total);
    if (!it->unsaved.isEmpty()) d.insert(QStringLiteral("notSaved"), it->unsaved);
  } else {
    d.insert(QStringLiteral("indexed"),
             source.path.isEmpty() ? 0 : qint64(SourceStore::store(source.path).count()));
  }
  return d;
}

std::optional<QString> refusal(const QString& path, const ProjectState& project,
                               const QList<MediaSource>& available) {
  const QString resolved = FileTools::resolvedPath(path);
  if (isSystemPath(resolved))
    return QStringLiteral("Refused: ") + resolved +
           QStringLiteral(
               " is a folder of the system, not footage. Ask the user which folder or drive "
               "holds the clips.");
  for (const MediaSource& s : available)
    if (s.path == path || FileTools::resolvedPath(s.path) == resolved) return std::nullopt;
  return FileTools::refusal(path, project);
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "attach_source",
          R"(Attaches a drive, card or folder as a footage source WITHOUT importing it. The library browses it, and qor starts looking through every clip in the background (a few dozen frames each, at low priority). Use it as soon as the user mentions footage on a card, SSD, Drive or the outside asset service ('my SD card', '~/Footage/Trip'). With both path and name omitted it changes nothing and returns the list of mounted drives.)",
          {string(
               "path",
               R"(Folder or drive path, e.g. a drive under /media/<user>, /run/media/<user> or /mnt, or ~/Videos/Shoot)"),
           string("name", R"(Or the name of a mounted drive as the user says it)")}),
      {.body = attachSource, .planExempt = true, .chipLabel = fixed("Attaching the drive")});
}

}  // namespace SourceTools
