#include "UI/Canvas/MissingMediaText.h"

#include "Platform/Volumes.h"

#include <QDir>
#include <QFileInfo>

namespace MissingMediaText {

namespace {

const QString kPointHint = QStringLiteral("Point qor at one of them, or the folder they’re in.");

QString clips(qsizetype count) {
  return count == 1 ? QStringLiteral("1 clip") : QString::number(count) + QStringLiteral(" clips");
}

QString quoted(const QString& name) { return u'\x201C' + name + u'\x201D'; }

}  // namespace

QString headline(qsizetype count, const QList<MediaAvailability::Place>& places,
                 const MountTest& mounted) {
  QList<const MediaAvailability::Place*> external;
  bool local = false;
  for (const MediaAvailability::Place& p : places) {
    if (p.volumeName)
      external.append(&p);
    else
      local = true;
  }
  const QString is = count == 1 ? QStringLiteral("is") : QStringLiteral("are");
  if (!local && external.size() == 1) {
    const MediaAvailability::Place& p = *external.first();
    if (mounted(p.urls.first()))
      return clips(count) + QStringLiteral(" moved somewhere on ") + quoted(*p.volumeName) + u'.';
    return clips(count) + u' ' + is + QStringLiteral(" on ") + quoted(*p.volumeName) +
           QStringLiteral(", which isn’t connected.");
  }
  if (!local && external.size() >= 2) {
    QStringList names;
    for (const auto* p : external) names.append(quoted(*p->volumeName));
    const QString joined =
        names.size() == 2 ? names.join(QStringLiteral(" and ")) : names.join(QStringLiteral(", "));
    return clips(count) + u' ' + is + QStringLiteral(" on ") + joined +
           QStringLiteral(", which aren’t connected.");
  }
  return clips(count) + QStringLiteral(" can’t be found on this computer.");
}

QString hint(const QList<MediaAvailability::Place>& places, const MountTest& mounted) {
  bool any = false;
  for (const MediaAvailability::Place& p : places) {
    if (!p.volumeName) continue;
    any = true;
    if (!Volumes::locate(p.urls.first().toLocalFile()) || mounted(p.urls.first()))
      return kPointHint;
  }
  if (!any) return kPointHint;
  return QStringLiteral("Plug it in and they come right back, or point qor at where they are now.");
}

QString folderHint(const QList<MediaAvailability::Place>& places) {
  if (places.isEmpty()) return {};
  const QStringList folders = places.first().folders();
  if (folders.isEmpty()) return {};
  QString shown = folders.first();
  for (const QString& root : Volumes::layout().roots) shown.remove(root + u'/');
  return shown;
}

QString findTitle(qsizetype count) {
  return count == 1 ? QStringLiteral("Find it") : QStringLiteral("Find them");
}

QString placeText(const QUrl& url, const MountTest& mounted) {
  const auto name = MediaAvailability::volumeName(url);
  if (!name) return QStringLiteral("can’t be found");
  return (mounted(url) ? QStringLiteral("moved on ") : QStringLiteral("on ")) + *name;
}

QString finderMessage(const QList<MediaAvailability::Place>& places) {
  if (places.size() == 1 && places.first().urls.size() == 1)
    return QStringLiteral("Pick ") + places.first().urls.first().fileName() +
           QStringLiteral(", or the folder it’s in.");
  return QStringLiteral(
      "Pick one of the missing files, or the folder they’re in. qor will find the rest by name.");
}

QString finderStartFolder(const QList<MediaAvailability::Place>& places) {
  if (!places.isEmpty()) {
    const MediaAvailability::Place& first = places.first();
    const QStringList folders = first.folders();
    if (!folders.isEmpty() && QFileInfo(folders.first()).isDir()) return folders.first();
    if (first.volumeName)
      if (const auto where = Volumes::locate(first.urls.first().toLocalFile());
          where && QFileInfo(where->folder()).isDir())
        return where->folder();
  }
  // Where volumes are mounted, else home.
  for (const QString& root : Volumes::layout().roots)
    if (QFileInfo(root).isDir()) return root;
  return QDir::homePath();
}

}  // namespace MissingMediaText
