#include "Engine/Sources/MediaSources.h"

#include "Engine/Sources/Vavoz.h"
#include "Platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace MediaSources {

namespace {

using Kind = MediaSource::Kind;

// Mounts that hold no user files: the kernel's own views, the desktop's
// FUSE bridges and RAM disks.
bool isPseudoType(const QString& type) {
  static const QSet<QString> kTypes = {QStringLiteral("proc"),
                                       QStringLiteral("sysfs"),
                                       QStringLiteral("devtmpfs"),
                                       QStringLiteral("devpts"),
                                       QStringLiteral("tmpfs"),
                                       QStringLiteral("ramfs"),
                                       QStringLiteral("cgroup"),
                                       QStringLiteral("cgroup2"),
                                       QStringLiteral("securityfs"),
                                       QStringLiteral("debugfs"),
                                       QStringLiteral("tracefs"),
                                       QStringLiteral("configfs"),
                                       QStringLiteral("fusectl"),
                                       QStringLiteral("mqueue"),
                                       QStringLiteral("hugetlbfs"),
                                       QStringLiteral("pstore"),
                                       QStringLiteral("bpf"),
                                       QStringLiteral("binfmt_misc"),
                                       QStringLiteral("rpc_pipefs"),
                                       QStringLiteral("nsfs"),
                                       QStringLiteral("efivarfs"),
                                       QStringLiteral("autofs"),
                                       QStringLiteral("fuse.gvfsd-fuse"),
                                       QStringLiteral("fuse.portal"),
                                       QStringLiteral("nfsd"),
                                       QStringLiteral("selinuxfs")};
  return kTypes.contains(type);
}

struct Service {
  const char* prefix;
  Kind kind;
  const char* name;
};
constexpr Service kServices[] = {{"googledrive", Kind::googleDrive, "Google Drive"},
                                 {"dropbox", Kind::dropbox, "Dropbox"},
                                 {"onedrive", Kind::oneDrive, "OneDrive"},
                                 {"box", Kind::box, "Box"}};

// The service a cloud folder's name begins with (any case), and its name:
// the service's, then " · " and what follows the first hyphen when there
// is something ("OneDrive-Personal" → "OneDrive · Personal").
std::optional<MediaSource> cloudFolder(const QString& folderName, const QString& path) {
  const QString lower = folderName.toLower();
  for (const Service& s : kServices) {
    if (!lower.startsWith(QLatin1String(s.prefix))) continue;
    QString name = QLatin1String(s.name);
    const QStringList pieces = folderName.split(u'-', Qt::SkipEmptyParts);
    if (pieces.size() > 1) {
      const qsizetype hyphen = folderName.indexOf(u'-');
      name += QStringLiteral(" \u00B7 ") + folderName.mid(hyphen + 1);
    }
    return MediaSource{QUuid::createUuid(), s.kind, name, path};
  }
  return std::nullopt;
}

// The home folder's own cloud folders, by their clients' names.
bool isHomeCloudName(const QString& name) {
  const QString lower = name.toLower();
  return lower == u"dropbox" || lower == u"box" || lower == u"onedrive" ||
         lower.startsWith(QLatin1String("onedrive-"));
}

// A gvfs Google Drive mount, "google-drive:host=example.org,user=ada":
// "Google Drive · ada@example.org" (the parts that are there).
std::optional<MediaSource> gvfsDrive(const QString& entry, const QString& path) {
  if (!entry.startsWith(QLatin1String("google-drive:"))) return std::nullopt;
  QString user, host;
  for (const QString& pair : entry.mid(13).split(u',')) {
    if (pair.startsWith(QLatin1String("user="))) user = pair.mid(5);
    if (pair.startsWith(QLatin1String("host="))) host = pair.mid(5);
  }
  const QString account = user.isEmpty() || host.isEmpty() ? user + host : user + u'@' + host;
  QString name = QStringLiteral("Google Drive");
  if (!account.isEmpty()) name += QStringLiteral(" \u00B7 ") + account;
  return MediaSource{QUuid::createUuid(), Kind::googleDrive, name, path};
}

QStringList visibleFolders(const QString& folder) {
  if (folder.isEmpty()) return {};
  return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

void sortByFolderName(QList<MediaSource>& sources) {
  std::stable_sort(sources.begin(), sources.end(), [](const MediaSource& a, const MediaSource& b) {
    return lastComponent(a.path) < lastComponent(b.path);
  });
}

}  // namespace

bool File::isAudioOnly() const {
  static const QSet<QString> kAudio = {"mp3", "wav", "m4a", "aac", "aiff", "flac", "ogg"};
  const QString name = lastComponent(path);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot >= 0 && kAudio.contains(name.mid(dot + 1).toLower());
}

bool File::isImage() const {
  static const QSet<QString> kImage = {"png", "jpg", "jpeg", "heic", "tiff", "webp", "gif", "bmp"};
  const QString name = lastComponent(path);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot >= 0 && kImage.contains(name.mid(dot + 1).toLower());
}

Places Places::current() {
  Places p;
  p.home = QDir::homePath();
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) p.gvfs = runtime + QStringLiteral("/gvfs");
  p.volumeRoots = Volumes::layout().roots;
  Vavoz& vavoz = Vavoz::shared();
  for (const Vavoz::Drive& drive : vavoz.knownDrives())
    if (const auto point = vavoz.mountPoint(drive)) p.vavozMountPoints.insert(*point);
  return p;
}

QList<MediaSource> available(const Places& places) {
  const QList<Volumes::Mount> table = Volumes::mounts();
  QSet<QString> seen;

  QList<MediaSource> cloud;
  auto addCloud = [&](std::optional<MediaSource> source) {
    if (source && !seen.contains(source->path)) {
      seen.insert(source->path);
      cloud.append(*source);
    }
  };
  if (!places.home.isEmpty() && places.home != QLatin1String("/")) {
    const QString home = QDir::cleanPath(places.home);
    for (const QString& name : visibleFolders(home))
      if (isHomeCloudName(name)) addCloud(cloudFolder(name, home + u'/' + name));
  }
  for (const QString& name : visibleFolders(places.gvfs))
    addCloud(gvfsDrive(name, QDir::cleanPath(places.gvfs) + u'/' + name));
  for (const Volumes::Mount& m : table)
    if (m.type == QLatin1String("fuse.rclone"))
      addCloud(cloudFolder(lastComponent(m.point), m.point));
  sortByFolderName(cloud);

  // Volumes: the table's mount points directly inside a root. The root file
  // system is whatever is mounted at "/" (a bind mount of it included).
  QString rootSource;
  for (const Volumes::Mount& m : table)
    if (m.point == QLatin1String("/")) rootSource = m.source;
  QHash<QString, Volumes::Mount> byPoint;
  for (const Volumes::Mount& m : table) byPoint.insert(m.point, m);  // the last mount wins
  QList<MediaSource> volumes;
  for (const QString& root : places.volumeRoots) {
    const QString clean = QDir::cleanPath(root);
    for (const QString& name : visibleFolders(clean)) {
      if (name.startsWith(u'.')) continue;
      const QString path = clean + u'/' + name;
      if (seen.contains(path)) continue;
      const auto mount = byPoint.constFind(path);
      if (mount == byPoint.constEnd() || isPseudoType(mount->type)) continue;
      if (!rootSource.isEmpty() && mount->source == rootSource) continue;
      seen.insert(path);
      const Kind kind = places.vavozMountPoints.contains(path) ? Kind::vavoz : Kind::volume;
      volumes.append({QUuid::createUuid(), kind, name, path});
    }
  }
  sortByFolderName(volumes);
  return cloud + volumes;
}

}  // namespace MediaSources
