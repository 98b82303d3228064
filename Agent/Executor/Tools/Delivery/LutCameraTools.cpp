// "list_luts", "import_lut" and "detect_cameras": looks from disk and the
// cameras behind the footage, before a grade is built.
//
// import_lut takes ".cube" files only (a single file of another name is
// refused), each up to CubeLUT::kMaxCubeBytes, and never takes a name that
// is already used: a file whose name is taken imports under a numbered name
// ("look 2"), a built-in look's name as "<name> (user)" (CubeLUT's import
// rule). With "replace": true a user LUT of the same file name is
// overwritten in the LUT folder and replaced in the registry; the built-in
// looks are never replaced. Files are read and copied on a worker.
//
// detect_cameras inspects the timeline's (or library's) files one after
// another within the read rule of FileTools.h; a file outside it is left
// out and named in "skippedFiles".

#include "Agent/Executor/Tools/Delivery/LutCameraTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/CameraDetect.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileRead.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

using ToolOutput::fail;
using ToolOutput::json;

constexpr int kMaxCameraFiles = 200;

bool isCube(const QFileInfo& file) {
  return file.suffix().compare(QStringLiteral("cube"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<ToolResult> listLuts(ToolContext, QJsonObject) {
  CubeLUT::registerBuiltIns();  // once per process; the app has made them already
  QStringList names = CubeLUT::names();
  std::sort(names.begin(), names.end());  // UTF-16 order: capitals first
  QJsonArray luts;
  for (const QString& name : names)
    if (const auto lut = CubeLUT::named(name))
      luts.append(QJsonObject{{"name", name}, {"builtIn", lut->builtIn}});
  co_return json(QJsonObject{{"luts", luts}});
}

// Overwrites the user folder's file of `path`'s name with `path`'s bytes
// (once the file has parsed) and registers it from there, replacing the
// registered table of that name. Throws QorError.
CubeLUT::LUT importReplacing(const QString& path) {
  const QString target = CubeLUT::userFolder() + QLatin1Char('/') + QFileInfo(path).fileName();
  const QFileInfo existing(target);
  if (!existing.isFile() || existing.absoluteFilePath() == QFileInfo(path).absoluteFilePath())
    return CubeLUT::importCube(path);
  CubeLUT::readCube(path);  // refuses a file that does not parse before anything is touched
  const FileRead::Result read = FileRead::readAll(path, CubeLUT::kMaxCubeBytes);
  if (!read.ok()) throw QorError::readFailed(read.errorText);
  const AtomicFile::Result written = AtomicFile::write(target, read.bytes);
  if (!written.ok()) throw QorError::readFailed(written.errorText);
  return CubeLUT::importCube(target);
}

struct ImportOutcome {
  QStringList imported;
  QStringList failed;
};

ImportOutcome importFiles(const QList<QFileInfo>& files, bool replace) {
  ImportOutcome out;
  for (const QFileInfo& file : files) {
    if (file.size() > CubeLUT::kMaxCubeBytes) {
      out.failed << file.fileName() + QStringLiteral(": larger than 64 MiB, not a LUT qor reads");
      continue;
    }
    try {
      const CubeLUT::LUT lut = replace ? importReplacing(file.absoluteFilePath())
                                       : CubeLUT::importCube(file.absoluteFilePath());
      out.imported << lut.name;
    } catch (const QorError& e) {
      out.failed << file.fileName() + QStringLiteral(": ") + e.errorDescription();
    }
  }
  return out;
}

QCoro::Task<ToolResult> importLut(ToolContext context, QJsonObject input) {
  const auto given = ToolInput::text(input, QStringLiteral("path"));
  if (!given) co_return fail(QStringLiteral("path required"));
  const QString path = FileTools::expandTilde(*given);
  if (path.isEmpty()) co_return fail(QStringLiteral("No file or folder at ") + path);
  const ProjectState project = context.store ? context.store->state() : ProjectState{};
  // Judged before it is looked at: a refused path is answered the same
  // whether or not anything is there.
  if (const auto refused = FileTools::refusal(path, project))
    co_return json(FileTools::refusalResult(*refused));
  const QFileInfo info(path);
  if (!info.exists()) co_return fail(QStringLiteral("No file or folder at ") + path);
  QList<QFileInfo> files;
  if (info.isDir()) {
    // Each entry is judged where its link leads, and only regular files
    // are read.
    for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
      if (!isCube(f) || f.fileName().startsWith(QStringLiteral("._"))) continue;
      const QString resolved = f.canonicalFilePath();
      if (resolved.isEmpty() || !QFileInfo(resolved).isFile()) continue;
      if (FileTools::refusal(resolved, project)) continue;
      files << f;
    }
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    if (files.isEmpty()) co_return fail(QStringLiteral("No .cube files at ") + path);
  } else {
    if (!isCube(info))
      co_return fail(path + QStringLiteral(" is not a .cube file; only .cube LUTs are imported"));
    files << info;
  }
  CubeLUT::registerBuiltIns();  // so a built-in's name is known to be taken
  const bool replace = ToolInput::boolean(input, QStringLiteral("replace")).value_or(false);
  auto importing = QtConcurrent::run([files, replace] { return importFiles(files, replace); });
  const ImportOutcome done = co_await importing;
  if (done.imported.isEmpty())
    co_return json(QJsonObject{{"error", "No LUT could be parsed"},
                               {"details", QJsonArray::fromStringList(done.failed)}});
  QJsonObject out{{"ok", true},
                  {"imported", QJsonArray::fromStringList(done.imported)},
                  {"note", "Apply with set_clip_grade lutName (exact name above) plus lutMix."}};
  if (!done.failed.isEmpty()) out.insert("failed", QJsonArray::fromStringList(done.failed));
  co_return json(out);
}

// detect_cameras ---------------------------------------------------------

// The files to inspect, each once, in the scope's order.
QStringList cameraFiles(const ProjectState& s, bool library) {
  QStringList files;
  QSet<QString> seen;
  const auto add = [&](const QUrl& url) {
    const QString path = url.toLocalFile();
    if (path.isEmpty() || seen.contains(path)) return;
    seen.insert(path);
    files << path;
  };
  if (library) {
    for (const MediaAsset& a : s.library)
      if (a.hasVideo && !a.isImage) add(a.url);
    return files;
  }
  QList<const VideoClip*> clips;
  for (const VideoClip& c : s.clips) clips << &c;
  std::stable_sort(clips.begin(), clips.end(), [](const VideoClip* a, const VideoClip* b) {
    return a->timelineStart < b->timelineStart;
  });
  for (const VideoClip* c : clips) add(c->sourceURL);
  return files;
}

struct Group {
  QJsonObject head;  // camera, make, model, suggestedInput
  QStringList files;
  QJsonArray clipIds;
  QJsonArray unconverted;
};

QCoro::Task<ToolResult> detectCameras(ToolContext context, QJsonObject input) {
  const bool library = ToolInput::text(input, QStringLiteral("scope")).value_or(QString()) ==
                       QLatin1String("library");
  QPointer<ProjectStore> store(context.store);
  const ProjectState before = store->state();
  QStringList files;
  QStringList skipped;
  for (const QString& path : cameraFiles(before, library)) {
    if (FileTools::refusal(path, before))
      skipped << QFileInfo(path).fileName();
    else if (files.size() < kMaxCameraFiles)
      files << path;
  }

  QList<std::pair<QString, CameraInfo>> inspected;
  for (const QString& path : files) {
    QCoro::Task<CameraInfo> detecting = CameraDetector::info(path);
    const CameraInfo info = co_await std::move(detecting);
    inspected.append({path, info});
  }
  // The clips are read again: the document may have changed meanwhile.
  const ProjectState now = store ? store->state() : before;

  QList<Group> groups;
  QHash<QString, qsizetype> groupOf;
  bool anyLog = false;
  for (const auto& [path, info] : inspected) {
    qsizetype index = groupOf.value(info.key, -1);
    if (index < 0) {
      Group g;
      const QString suggested =
          info.suggestedLog ? cameraLogRawValue(*info.suggestedLog) : QString();
      anyLog = anyLog || !suggested.isEmpty();
      g.head = {{"camera", info.displayName},
                {"make", info.make.value_or(QString())},
                {"model", info.model.value_or(QString())},
                {"suggestedInput", suggested}};
      index = groups.size();
      groupOf.insert(info.key, index);
      groups.append(g);
    }
    Group& g = groups[index];
    g.files << QFileInfo(path).fileName();
    for (const VideoClip& c : now.clips) {
      if (c.sourceURL.toLocalFile() != path) continue;
      g.clipIds.append(uuidText(c.id));
      if (info.suggestedLog && !c.primaryGrade().input) g.unconverted.append(uuidText(c.id));
    }
  }

  QJsonArray cameras;
  for (const Group& g : groups) {
    QJsonObject o = g.head;
    o.insert("files", QJsonArray::fromStringList(g.files));
    o.insert("clipIds", g.clipIds);
    o.insert("unconvertedClipIds", g.unconverted);
    cameras.append(o);
  }
  QJsonObject out{
      {"cameras", cameras},
      {"note", anyLog ? QStringLiteral("Log footage found. Convert it with set_clip_grade {clipId, "
                                       "input} for every clipId in the group BEFORE any look, or "
                                       "the grade is built on the wrong picture.")
                      : QStringLiteral("No log footage detected; grade as Rec.709.")}};
  if (!skipped.isEmpty()) out.insert("skippedFiles", QJsonArray::fromStringList(skipped));
  co_return json(out);
}

}  // namespace

namespace LutCameraTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "list_luts",
          R"(Lists the available colour LUTs: built-in looks and imported .cube files (import_lut).)",
          {}),
      {.body = listLuts,
       .readOnly = true,
       .parallelSafe = true,
       .chipLabel = fixed("Browsing looks")});
  table.add(
      tool(
          "import_lut",
          R"(Imports one .cube file, or every .cube file in a folder, into qor's looks. Imported LUTs persist, show in list_luts, and are applied with set_clip_grade lutName and lutMix. A name already taken imports under a numbered name (the result's "imported" gives the names to use) unless replace is true.)",
          {string("path", R"(Absolute path to a .cube file or a folder of them, ~ allowed)"),
           boolean(
               "replace",
               R"(Overwrite an imported LUT of the same file name (built-in looks are never replaced). Default false.)")},
          {"path"}),
      {.body = importLut, .chipLabel = fixed("Importing looks")});
  table.add(
      tool(
          "detect_cameras",
          R"(Groups the footage by camera and finds log-encoded (flat, grey) sources. Returns one group per camera with make and model, a suggestedInput when the picture reads as log (one of "vlog", "slog3", "clog3", "logC3", "logC4", "nlog", "dlog"; empty or "rec709" means as shot), and the clip ids still unconverted. ALWAYS run it before grading a shoot not graded yet: convert log clips with set_clip_grade {clipId, input} first, then build the look on top. scope is "timeline" (default) or "library".)",
          {string("scope", R"(timeline (default) or library)")}),
      {.body = detectCameras,
       .readOnly = true,
       .parallelSafe = true,
       .chipLabel = fixed("Reading the cameras")});
}

}  // namespace LutCameraTools
