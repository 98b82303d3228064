#include "UI/Library/LibraryTiles.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace LibraryTiles {

namespace {

QString extension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

}  // namespace

bool isImagePath(const QString& path) {
  static const QSet<QString> kImages{"png", "jpg", "jpeg", "heic", "tiff", "webp", "gif", "bmp"};
  return kImages.contains(extension(path));
}

bool isAudioPath(const QString& path) {
  static const QSet<QString> kSounds{"mp3", "wav", "m4a", "aac", "aiff", "flac", "ogg"};
  return kSounds.contains(extension(path));
}

QList<LibraryTile> project(const QList<MediaAsset>& assets) {
  QList<LibraryTile> tiles;
  tiles.reserve(assets.size());
  for (const MediaAsset& a : assets) {
    LibraryTile t;
    t.hit = LibraryHit::projectTile(a);
    t.title = a.name;
    t.url = a.url;
    t.duration = a.duration;
    t.peak = t.hit.peak;
    t.isImage = a.isImage;
    t.isAudio = a.hasAudio && !a.hasVideo;
    t.inLibrary = true;
    tiles.append(t);
  }
  return tiles;
}

QList<LibraryTile> source(const QList<MediaSources::File>& files, const QList<MediaAsset>& assets) {
  QHash<QString, int> byPath;  // the first asset of each path
  for (int i = 0; i < assets.size(); ++i) byPath.insert(assets[i].url.toLocalFile(), i);
  for (int i = int(assets.size()) - 1; i >= 0; --i) byPath[assets[i].url.toLocalFile()] = i;
  QList<LibraryTile> tiles;
  tiles.reserve(files.size());
  for (const MediaSources::File& f : files) {
    LibraryTile t;
    const auto found = byPath.constFind(f.path);
    if (found != byPath.constEnd()) t.hit.asset = assets[*found];
    t.url = QUrl::fromLocalFile(f.path);
    t.hit.url = t.url;
    t.hit.peak = 1.0;
    t.hit.placeholder = f.isPlaceholder;
    t.title = QFileInfo(f.path).fileName();
    t.peak = 1.0;
    t.isImage = isImagePath(f.path);
    t.isAudio = isAudioPath(f.path);
    t.isPlaceholder = f.isPlaceholder;
    t.inLibrary = found != byPath.constEnd();
    tiles.append(t);
  }
  return tiles;
}

}  // namespace LibraryTiles
