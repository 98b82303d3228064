// "relink_to_sources": the finishing step of an edit cut on small proxies.
// The camera names of the document (video clips', audio clips' and library
// items' names that begin with a clip number) are looked up in the folder
// the agent names; each file found is probed once, and one edit repoints
// what came from it. Clips keep their source in and out, timeline place and
// every other field, so the same cuts now slice the camera files; library
// items also take the file's length, turned picture size and frame rate
// (two decimals).
//
// A clip moves only to a camera file that probes with a length reaching
// its source end (within kLengthSlack): a shorter or unreadable file would
// leave it slicing past the end of its media. What stays on its proxy is
// listed under "missing" with the reason, after the names that found no
// file. An item whose file could not be probed keeps its proxy whole. A
// call that changes nothing (everything already points at its camera file,
// or nothing could move) records no undo step.
//
// The folder and every camera file go by the read rule (FileTools.h). The
// folder is listed once, on the footage pool, and the files are probed one
// after another; the document is read again when the edit runs, so items
// added or renamed meanwhile are judged as they are then.

#include "Agent/Executor/Tools/Footage/RelinkTool.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/FootageWork.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/Decimals.h"
#include "Platform/FileWalk.h"
#include "Platform/Media/MediaProbe.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using RelinkTool::CameraFolder;

const QString kNeedFolder = QStringLiteral(
    "folder required \u2014 path to camera originals (e.g. a card's DCIM folder under "
    "/media/<user>, /run/media/<user> or /mnt)");
const QString kNote = QStringLiteral(
    "Trim in/out points are unchanged \u2014 they now slice the camera originals at the same "
    "source times.");

// What one camera file gives the library item: its length (above 0) and,
// when they could be read, its turned picture size and frame rate.
struct Meta {
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<double> fps;
  double duration = 0;
};

// A probe's outcome: the file's facts, or why it cannot take the items.
struct Probed {
  std::optional<Meta> meta;
  QString failure;
};

Probed probedOf(const MediaResult<MediaInfo>& result, const QString& fileName) {
  if (!result) return {std::nullopt, result.error().message};
  const MediaInfo& info = *result;
  if (!info.durationValid || !(info.duration > 0))
    return {std::nullopt, QLatin1Char('"') + fileName + QStringLiteral("\" states no length.")};
  Meta m;
  m.duration = info.duration;
  if (info.hasVideo) {
    if (info.size.width() > 0 && info.size.height() > 0) {
      m.width = std::abs(info.size.width());
      m.height = std::abs(info.size.height());
    }
    if (std::isfinite(info.nominalFrameRate) && info.nominalFrameRate > 0)
      m.fps = Decimals::round(info.nominalFrameRate, 2);
  }
  return {m, {}};
}

// What the worker found in the folder.
struct Found {
  std::optional<QJsonObject> answer;  // the call ends here with it
  QString folder;                     // absolute
  QHash<QString, QString> files;      // camera name -> camera file path
  QStringList missing;                // camera names without a file, ascending
};

// The document's distinct camera names, ascending.
QStringList cameraNames(const ProjectState& s) {
  QSet<QString> seen;
  const auto add = [&](const QString& name) {
    if (RelinkTool::clipNumber(name)) seen.insert(name);
  };
  for (const VideoClip& c : s.clips) add(c.name);
  for (const AudioClip& a : s.audio) add(a.name);
  for (const MediaAsset& m : s.library) add(m.name);
  QStringList names(seen.begin(), seen.end());
  std::sort(names.begin(), names.end());
  return names;
}

// Blocking: the read rule, the folder's listing and the lookups.
Found find(const QString& given, const ProjectState& project) {
  Found out;
  out.folder = QDir::cleanPath(QFileInfo(FileTools::expandTilde(given)).absoluteFilePath());
  if (const auto refused = FileTools::refusal(out.folder, project)) {
    out.answer = FileTools::refusalResult(*refused);
    return out;
  }
  if (!QFileInfo(out.folder).isDir()) {
    out.answer = ToolOutput::error(QStringLiteral("Folder not found at ") + out.folder);
    return out;
  }
  QStringList entries;
  FileWalk::walk(out.folder, [&entries](const FileWalk::Entry& e) {
    entries << e.name();
    return FileWalk::Step::skipChildren;
  });
  const CameraFolder camera(entries);
  const QDir dir(out.folder);
  for (const QString& name : cameraNames(project)) {
    std::optional<QString> chosen;
    for (const QString& entry : camera.candidates(*RelinkTool::clipNumber(name))) {
      const QString path = dir.filePath(entry);
      if (FileTools::refusal(path, project)) continue;  // a link out of bounds
      chosen = path;
      break;
    }
    if (chosen)
      out.files.insert(name, *chosen);
    else
      out.missing << name;
  }
  if (out.files.isEmpty()) {
    out.answer = QJsonObject{{"error", QStringLiteral("No matching camera files in ") + out.folder},
                             {"missing", QJsonArray::fromStringList(out.missing)}};
  }
  return out;
}

// What the edit did, for the answer.
struct Tally {
  int library = 0;
  int clips = 0;
  int audio = 0;
  QJsonArray items;
  QMap<QString, double> shortOf;  // camera name -> farthest source end left on the proxy
};

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// Whether a clip named `name` whose source range ends at `sourceEnd` may
// move to the file `probed` describes. A file that is readable but too
// short notes the farthest such end under the name, for the answer.
bool reaches(const Probed& probed, const QString& name, double sourceEnd, Tally& tally) {
  if (!probed.meta) return false;  // reported with the file's own reason
  if (probed.meta->duration + RelinkTool::kLengthSlack >= sourceEnd) return true;
  tally.shortOf[name] = std::max(tally.shortOf.value(name, 0.0), sourceEnd);
  return false;
}

void relink(ProjectState& s, const QHash<QString, QString>& files,
            const QHash<QString, Probed>& probes, Tally& tally) {
  tally = {};
  for (qsizetype i = 0; i < s.library.size(); ++i) {
    const auto file = files.constFind(s.library.at(i).name);
    if (file == files.cend()) continue;
    const Probed probed = probes.value(*file);
    if (!probed.meta) continue;
    MediaAsset& m = s.library[i];
    m.url = QUrl::fromLocalFile(*file);
    m.width = probed.meta->width;
    m.height = probed.meta->height;
    m.fps = probed.meta->fps;
    m.duration = probed.meta->duration;
    ++tally.library;
    if (tally.items.size() < RelinkTool::kMaxItems)
      tally.items.append(
          QJsonObject{{"name", m.name},
                      {"resolution", QString::number(m.width.value_or(0)) + QLatin1Char('x') +
                                         QString::number(m.height.value_or(0))},
                      {"path", fileName(*file)}});
  }
  for (qsizetype i = 0; i < s.clips.size(); ++i) {
    const VideoClip& c = s.clips.at(i);
    const auto file = files.constFind(c.name);
    if (file == files.cend()) continue;
    if (!reaches(probes.value(*file), c.name, c.sourceStart + c.sourceDuration, tally)) continue;
    s.clips[i].sourceURL = QUrl::fromLocalFile(*file);
    ++tally.clips;
  }
  for (qsizetype i = 0; i < s.audio.size(); ++i) {
    const AudioClip& a = s.audio.at(i);
    const auto file = files.constFind(a.name);
    if (file == files.cend()) continue;
    if (!reaches(probes.value(*file), a.name, a.sourceStart + a.sourceDuration, tally)) continue;
    s.audio[i].sourceURL = QUrl::fromLocalFile(*file);
    ++tally.audio;
  }
}

// The names without a file, then, by name, why items stayed on their proxy.
QJsonArray missingOf(const Found& found, const QHash<QString, Probed>& probes, const Tally& tally) {
  QJsonArray out = QJsonArray::fromStringList(found.missing);
  QStringList named = found.files.keys();
  std::sort(named.begin(), named.end());
  for (const QString& name : named) {
    const QString file = found.files.value(name);
    const Probed probed = probes.value(file);
    if (!probed.meta) {
      out.append(name + QStringLiteral(": ") + probed.failure +
                 QStringLiteral(" Its items stay on the proxy."));
      continue;
    }
    const auto end = tally.shortOf.constFind(name);
    if (end == tally.shortOf.cend()) continue;
    out.append(name + QStringLiteral(": ") + fileName(file) + QStringLiteral(" lasts ") +
               ToolOutput::decimalText(ToolOutput::r3(probed.meta->duration)) +
               QStringLiteral(" s, short of the ") + ToolOutput::decimalText(ToolOutput::r3(*end)) +
               QStringLiteral(" s of source its clips use. They stay on the proxy."));
  }
  return out;
}

QCoro::Task<ToolResult> relinkToSources(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const std::optional<QString> folder = ToolInput::text(input, QStringLiteral("folder"));
  if (!folder || folder->isEmpty()) co_return fail(kNeedFolder);

  const ProjectState project = context.store->state();
  const QString given = *folder;
  QFuture<Found> finding =
      FootageWork::pool().run([given, project] { return find(given, project); });
  const Found found = co_await finding;
  if (found.answer) co_return json(*found.answer);

  QStringList paths = found.files.values();
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  QHash<QString, Probed> probes;
  for (const QString& path : paths) {
    QCoro::Task<MediaResult<MediaInfo>> probing = MediaProbe::probeAsync(path);
    const MediaResult<MediaInfo> info = co_await std::move(probing);
    probes.insert(path, probedOf(info, fileName(path)));
  }

  Tally tally;
  const auto outcome =
      edit.apply(*context.store, [&](ProjectState& s) { relink(s, found.files, probes, tally); });
  if (outcome == EditTools::Edit::Outcome::cancelled) co_return json(EditTools::stoppedError());
  co_return json({{"ok", true},
                  {"relinkedLibrary", tally.library},
                  {"relinkedClips", tally.clips},
                  {"relinkedAudio", tally.audio},
                  {"items", tally.items},
                  {"missing", missingOf(found, probes, tally)},
                  {"note", kNote}});
}

}  // namespace

namespace RelinkTool {

std::optional<QString> clipNumber(const QString& name) {
  const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString first = words.isEmpty() ? name : words.first();
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, first);
  int count = 0;
  qsizetype from = 0;
  for (qsizetype to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
    const char32_t lead = QStringView(first).mid(from, to - from).toUcs4().value(0);
    if (!QChar::isNumber(lead) || ++count > 4) return std::nullopt;
    from = to;
  }
  if (count != 4) return std::nullopt;
  return first;
}

CameraFolder::CameraFolder(const QStringList& entries) {
  for (const QString& entry : entries) byFolded_[entry.toCaseFolded()].append(entry);
  for (QStringList& same : byFolded_) std::sort(same.begin(), same.end());
}

QStringList CameraFolder::candidates(const QString& number) const {
  QStringList out;
  for (const QString& stem : {QStringLiteral("DSC_") + number, number}) {
    const QString upper = stem + QStringLiteral(".MOV");
    const QString lower = stem + QStringLiteral(".mov");
    const QStringList same = byFolded_.value(upper.toCaseFolded());
    if (same.contains(upper)) out << upper;
    if (same.contains(lower)) out << lower;
    for (const QString& entry : same)
      if (entry != upper && entry != lower) out << entry;
  }
  return out;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "relink_to_sources",
          R"(Points library items and the timeline's audio and video at the camera originals instead of edit proxies. A clip name such as "0250" resolves to the camera file in the folder you pass whose name carries that number (for example DSC_0250.MOV). Trim points stay exactly the same; only the underlying files change.)",
          {string(
              "folder",
              R"(Absolute path to the camera-originals folder, e.g. a card's DCIM folder under /media/<user>, /run/media/<user> or /mnt)")},
          {"folder"}),
      {.body = relinkToSources, .chipLabel = [](const Input& in) {
         if (const auto f = in.string("folder"))
           return QStringLiteral("Relinking to ") + lastComponent(*f);
         return QStringLiteral("Relinking to camera originals");
       }});
}

}  // namespace RelinkTool
