// "list_files": one folder at a time, read-only, within the read rule of
// FileTools.h. The folder is read on a worker; the result is built there
// too and handed back whole.

#include "Agent/Executor/Tools/Delivery/ListFilesTool.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/FileWalk.h"
#include "Platform/Volumes.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QJsonArray>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace ListFilesTool {

namespace {

using FileTools::expandTilde;
using FileTools::refusal;
using FileTools::refusalResult;

const QSet<QString>& mediaExtensions() {
  static const QSet<QString> kExtensions{"mp4",  "mov",  "m4v",  "mp3",  "wav",
                                         "m4a",  "aac",  "aiff", "png",  "jpg",
                                         "jpeg", "heic", "tiff", "webp", "gif"};
  return kExtensions;
}

QString entryType(const QString& name, bool isFolder) {
  if (isFolder) return QStringLiteral("folder");
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  if (extension == QLatin1String("cube")) return QStringLiteral("lut");
  if (mediaExtensions().contains(extension)) return QStringLiteral("media");
  return QStringLiteral("file");
}

struct Item {
  QString name;
  QString sortKey;  // the name in lower case
  bool isFolder = false;
  std::optional<qint64> size;
};

QCoro::Task<ToolResult> listFiles(ToolContext context, QJsonObject input) {
  const std::optional<QString> given = ToolInput::text(input, QStringLiteral("path"));
  const QString path = given ? expandTilde(*given) : defaultFolder();
  if (path.isEmpty())
    co_return ToolResult::fromJson(ToolOutput::error(QStringLiteral("No file or folder at ")));
  const ProjectState project = context.store ? context.store->state() : ProjectState{};
  if (const auto refused = refusal(path, project))
    co_return ToolResult::fromJson(refusalResult(*refused));
  const QFileInfo info(path);
  if (!info.exists())
    co_return ToolResult::fromJson(
        ToolOutput::error(QStringLiteral("No file or folder at ") + path));
  if (!info.isDir())
    co_return ToolResult::fromJson(
        ToolOutput::error(path + QStringLiteral(" is a file, not a folder")));
  auto reading = Workers::fileWalks().run([path] { return listing(path); });
  co_return ToolResult::fromJson(co_await reading);
}

}  // namespace

QString defaultFolder() {
  const QSet<QString> mounted = Volumes::mountPoints();
  for (const QString& root : Volumes::layout().roots) {
    if (root == QLatin1String("/mnt")) continue;  // hand mounts are not "the drive"
    QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
      const QString folder = root + QLatin1Char('/') + name;
      if (mounted.contains(folder)) return folder;
    }
  }
  return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

QJsonObject listing(const QString& path) {
  // The walk leaves out hidden names (".DS_Store", "._" companions, dot
  // files) and lists the folder in the order the file system gives.
  QList<Item> items;
  FileWalk::walk(path, [&](const FileWalk::Entry& e) {
    Item item{e.name(), e.name().toLower(), e.isDirectory(), std::nullopt};
    if (!item.isFolder) {
      // Links are followed: a link to a folder lists as a folder.
      if (const auto st = e.stat()) {
        item.isFolder = st->isDirectory;
        if (!item.isFolder) item.size = st->size;
      }
    }
    items.append(std::move(item));
    return FileWalk::Step::skipChildren;
  });
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.sortKey < b.sortKey; });

  QJsonArray entries;
  for (const Item& item : items) {
    if (entries.size() == kMaxEntries) break;
    QJsonObject entry{{QStringLiteral("name"), item.name},
                      {QStringLiteral("type"), entryType(item.name, item.isFolder)}};
    if (item.size && *item.size >= 1)
      entry.insert(QStringLiteral("sizeMB"),
                   ToolOutput::rounded(double(*item.size) / 1048576.0, 1));
    entries.append(entry);
  }
  QJsonObject out{{QStringLiteral("path"), path}, {QStringLiteral("entries"), entries}};
  if (entries.size() == kMaxEntries)
    out.insert(QStringLiteral("note"),
               QStringLiteral("Listing truncated at 500 entries; list a subfolder for more."));
  return out;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "list_files",
          R"(Browses the file system, read-only. Lists a folder's contents (folders, media files, .cube LUTs, sizes) so you can find assets the user described by location: external drives (mounted under /media/<user>, /run/media/<user> or /mnt on Linux), b-roll packs, overlay packs, LUT folders. Then import them with import_media or import_lut.)",
          {string(
              "path",
              R"(Absolute folder path, ~ allowed. Defaults to the first mounted drive under /media/<user> or /run/media/<user>, else the Videos folder)")}),
      {.body = listFiles, .readOnly = true, .parallelSafe = true, .chipLabel = [](const Input& in) {
         if (const auto p = in.string("path")) {
           const QString name = lastComponent(*p);
           return QStringLiteral("Browsing ") + (name.isEmpty() ? *p : name);
         }
         return QStringLiteral("Browsing the drives");
       }});
}

}  // namespace ListFilesTool
