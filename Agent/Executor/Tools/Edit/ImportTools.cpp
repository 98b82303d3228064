// "import_media" and "import_from_url": media from disk or from a link into
// the library and, when asked, onto the timeline. The import engine makes
// every change; the tools decide the placement and report what the import
// added by comparing the document before and after.
//
// Paths come from the model, so they are outside input: a path is judged by
// the read rule of FileTools.h before anything is looked up there (a refused
// path is answered the same whether or not it exists), and a folder's
// entries are judged one by one where their links lead, so a folder of
// links reaches nothing the rule refuses when it is named directly. The
// folder walk runs on a worker, never on the main thread.

#include "Agent/Executor/Tools/Edit/ImportTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Library/RemoteMedia.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sources/MediaScan.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using ToolOutput::r3;

constexpr int kListed = 50;  // entries of "imported" at most

template <class List>
QSet<QUuid> idsOf(const List& items) {
  QSet<QUuid> ids;
  for (const auto& item : items) ids.insert(item.id);
  return ids;
}

QJsonObject assetEntry(const MediaAsset& a) {
  QJsonObject o{{"id", uuidText(a.id)}, {"name", a.name}, {"durationSeconds", r3(a.duration)}};
  if (a.width && a.height)
    o.insert("resolution", QString::number(*a.width) + "x" + QString::number(*a.height));
  return o;
}

QCoro::Task<ToolResult> importMedia(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const auto given = ToolInput::text(input, QStringLiteral("path"));
  if (!given) co_return fail(QStringLiteral("path required"));
  const QString path = FileTools::expandTilde(*given);
  if (path.isEmpty()) co_return fail(QStringLiteral("No file or folder at ") + path);
  QPointer<ProjectStore> store(context.store);
  const ProjectState project = store->state();
  if (const auto refused = FileTools::refusal(path, project))
    co_return json(FileTools::refusalResult(*refused));
  const QFileInfo info(path);
  if (!info.exists()) co_return fail(QStringLiteral("No file or folder at ") + path);
  const QString canonical = info.canonicalFilePath();

  const bool recursive = ToolInput::boolean(input, QStringLiteral("recursive")).value_or(true);
  auto walk = Workers::fileWalks().run([canonical, recursive, project] {
    const MediaScan::ReadRule readable = [&project](const QString& resolved) {
      return !FileTools::refusal(resolved, project);
    };
    return MediaScan::expand({QUrl::fromLocalFile(canonical)}, recursive, readable);
  });
  const MediaScan::Expansion scan = co_await walk;
  if (!store) co_return fail(QStringLiteral("The project was closed during the import"));
  if (scan.urls.isEmpty()) {
    if (scan.refused > 0)
      co_return json(FileTools::refusalResult(
          QStringLiteral("Refused: the ") + QString::number(scan.refused) +
          QStringLiteral(" media file(s) at ") + path +
          QStringLiteral(" lead outside the places I may read (the home folder, /media, "
                         "/run/media, /mnt and the project's attached sources), or into hidden "
                         "or private folders. Ask the user to import them themselves.")));
    if (scan.skipped == 0) co_return fail(QStringLiteral("No media files found at ") + path);
    co_return fail(QStringLiteral("No video, audio, or images at ") + path + QStringLiteral(" — ") +
                   QString::number(scan.skipped) + QStringLiteral(" other file(s) there."));
  }
  const bool place = ToolInput::boolean(input, QStringLiteral("placeOnTimeline"))
                         .value_or(scan.urls.size() <= MediaImport::kTimelineBatch);
  if (edit.cancelled()) co_return fail(QStringLiteral("Stopped before the import"));

  const QSet<QUuid> libraryBefore = idsOf(store->state().library);
  const QSet<QUuid> clipsBefore = idsOf(store->state().clips);
  const QSet<QUuid> audioBefore = idsOf(store->state().audio);
  const MediaScan::Report report = co_await MediaImport::importFiles(
      scan.urls, *store,
      place ? MediaImport::Placement::timelineEnd : MediaImport::Placement::libraryOnly,
      LibraryImport::stoppable(edit));
  if (!store) co_return fail(QStringLiteral("The project was closed during the import"));
  if (report.stopped) co_return fail(QStringLiteral("Stopped before the import"));
  const ProjectState& after = store->state();

  QList<MediaAsset> added;
  for (const MediaAsset& a : after.library)
    if (!libraryBefore.contains(a.id)) added.append(a);
  // Which files were refused and why (the first three; the count says the rest).
  const QStringList reasons = report.refusals.mid(0, 3);
  if (added.isEmpty())
    co_return fail(QStringLiteral("Files found but none could be read as media") +
                   (reasons.isEmpty() ? QString() : QStringLiteral(": ") + reasons.join(u' ')));

  QJsonArray imported;
  for (qsizetype i = 0; i < added.size() && i < kListed; ++i) imported.append(assetEntry(added[i]));
  QJsonObject out{{"ok", true}, {"importedCount", added.size()}, {"imported", imported}};
  if (added.size() > kListed)
    out.insert("importedNote", QStringLiteral("Showing 50 of ") + QString::number(added.size()) +
                                   QStringLiteral(" — get_media_library pages through the rest."));
  if (scan.folders > 0) out.insert("foldersWalked", scan.folders);
  if (scan.skipped > 0) out.insert("nonMediaSkipped", scan.skipped);
  if (scan.refused > 0) out.insert("refusedOutsideAllowedFolders", scan.refused);
  if (report.unreadable > 0) out.insert("unreadable", report.unreadable);
  if (!reasons.isEmpty()) out.insert("unreadableReasons", QJsonArray::fromStringList(reasons));
  // Imported, but their opening pictures do not decode.
  if (!report.damaged.isEmpty())
    out.insert("damagedOpenings", QJsonArray::fromStringList(report.damaged.mid(0, 3)));
  // Shown and exported tone mapped into SDR.
  if (const auto hdr = report.hdrSentence()) {
    out.insert("hdr", QJsonArray::fromStringList(report.hdr.mid(0, kListed)));
    out.insert("hdrNote", *hdr);
  }
  // Files with more sound tracks than the first, which alone is used.
  if (!report.soundTracks.isEmpty())
    out.insert("soundTracks", QJsonArray::fromStringList(report.soundTracks.mid(0, kListed)));
  if (scan.hitCap)
    out.insert("truncated", QStringLiteral("Stopped at ") + QString::number(scan.urls.size()) +
                                QStringLiteral(" files — that folder holds more."));
  if (place) {
    out.insert("note", QStringLiteral(
                           "Imported media is already on the timeline — do not add it again. "
                           "Video with sound arrives as a linked pair: picture on V1 (muted) plus "
                           "its audio on an audio lane, moving together."));
    QJsonArray placed, placedAudio;
    for (const VideoClip& c : after.clips)
      if (!clipsBefore.contains(c.id))
        placed.append(QJsonObject{{"clipId", uuidText(c.id)},
                                  {"track", ToolOutput::videoTrackLabel(c.track)},
                                  {"timelineStart", r3(c.timelineStart)}});
    for (const AudioClip& a : after.audio)
      if (!audioBefore.contains(a.id))
        placedAudio.append(QJsonObject{{"audioItemId", uuidText(a.id)},
                                       {"track", ToolOutput::audioTrackLabel(a.track)},
                                       {"timelineStart", r3(a.timelineStart)}});
    out.insert("placedOnTimeline", placed);
    out.insert("placedAudio", placedAudio);
  } else {
    out.insert("note", QStringLiteral(
                           "LIBRARY ONLY — nothing was placed on the timeline (big ingests select "
                           "first). Study with delegate_research + write_footage_notes, then build "
                           "the cut with assemble_cut."));
  }
  co_return json(out);
}

QCoro::Task<ToolResult> importFromUrl(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const auto given = ToolInput::text(input, QStringLiteral("url"));
  const QString link = given ? given->trimmed() : QString();
  if (link.isEmpty()) co_return fail(QStringLiteral("url required"));
  QPointer<ProjectStore> store(context.store);

  // Stop reaches the download: the call's cancel raises the transfer's flag.
  RemoteMedia::Options options = ImportTools::downloadOptions(context);
  options.cancel = CancelFlag();
  const std::shared_ptr<CancelSignal> stop = ToolCallCancel::current();
  if (stop) {
    if (stop->isCancelled()) options.cancel.cancel();
    QObject::connect(stop.get(), &CancelSignal::cancelled, stop.get(),
                     [flag = options.cancel]() mutable { flag.cancel(); });
  }
  const RemoteMedia::Outcome fetched = co_await RemoteMedia::download(link, options);
  if (fetched.error) co_return fail(fetched.error->message);
  const QString saved = fetched.path;
  if (!store || edit.cancelled()) co_return fail(QStringLiteral("Stopped before the import"));

  const bool place = ToolInput::boolean(input, QStringLiteral("placeOnTimeline")).value_or(true);
  const QSet<QUuid> before = idsOf(store->state().library);
  // Named: g++ 12 miscompiles a braced list inside a co_await expression.
  const QList<QUrl> files{QUrl::fromLocalFile(saved)};
  auto import = MediaImport::importFiles(
      files, *store,
      place ? MediaImport::Placement::timelineEnd : MediaImport::Placement::libraryOnly,
      LibraryImport::stoppable(edit));
  if ((co_await import).stopped) co_return fail(QStringLiteral("Stopped before the import"));
  const MediaAsset* added = nullptr;
  if (store)
    for (const MediaAsset& a : store->state().library)
      if (!before.contains(a.id)) {
        added = &a;
        break;
      }
  if (!added) {
    QFile::remove(saved);
    co_return fail(QStringLiteral("Downloaded ") + QFileInfo(saved).fileName() +
                   QStringLiteral(" but it couldn't be read as media — the link may point at a "
                                  "web page rather than the file itself."));
  }
  co_return json(QJsonObject{{"ok", true},
                             {"id", uuidText(added->id)},
                             {"name", added->name},
                             {"savedTo", saved},
                             {"durationSeconds", r3(added->duration)},
                             {"placedOnTimeline", place}});
}

}  // namespace

namespace ImportTools {

RemoteMedia::Options downloadOptions(const ToolContext& context) {
  const std::shared_ptr<const RemoteMedia::Options>& set =
      ToolServices::of(context).importDownloads;
  return set ? *set : RemoteMedia::Options{};
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "import_media",
          R"(Imports a media file or a whole folder from disk. A folder is walked recursively by default, because camera cards bury media in DCIM and PRIVATE folders. Small imports (10 files or fewer) are placed automatically at the end of V1, with their audio on A1: do NOT call add_media_to_timeline for them afterwards, they are already on the timeline. Bigger ingests land in the LIBRARY ONLY: study them first (delegate_research, write_footage_notes), then build the cut with assemble_cut. placeOnTimeline forces placement on or off in either case. Links (Google Drive, Dropbox, any direct URL) go to import_from_url; never claim you cannot fetch remote files.)",
          {boolean("recursive", R"(Folder mode: walk subfolders too (default true))"),
           boolean("placeOnTimeline",
                   R"(Force placement on/off (default: auto — on for ≤10 files))"),
           string("path", R"(Absolute path to a media file or folder, ~ allowed)")},
          {"path"}),
      {.body = importMedia, .chipLabel = [](const Input& in) {
         if (const auto p = in.string("path"))
           return QStringLiteral("Importing ") + lastComponent(*p);
         return QStringLiteral("Importing media");
       }});
  table.add(
      tool(
          "import_from_url",
          R"(Downloads a video, audio file or image from a direct link and imports it. Google Drive and Dropbox share links are rewritten to their download form automatically. The file must be publicly reachable: a link behind a sign-in returns an error, and then you ask the user to download the file and give you its path. One URL per call; large files take a while.)",
          {string("url", R"(The link to fetch)"),
           boolean("placeOnTimeline",
                   R"(Place it on the timeline as well as the library (default true))")},
          {"url"}),
      {.body = importFromUrl, .timeLimit = 600});
}

}  // namespace ImportTools
