#pragma once
// The tiles of the library's two grids, as plain values: one per project
// library item (in its stored order) or per file of the current source (in
// the listing's order), with the hit each tile stands for. Pure functions,
// any thread.

#include "Engine/Library/LibraryHit.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Sources/MediaSources.h"

#include <QList>
#include <QString>
#include <QUrl>

struct LibraryTile {
  LibraryHit hit;
  QString title;
  QUrl url;
  double duration = 0;  // 0 for a source's files
  double peak = 0;      // the thumbnail's second
  bool isImage = false;
  bool isAudio = false;
  bool isPlaceholder = false;
  bool inLibrary = false;
};

namespace LibraryTiles {

QList<LibraryTile> project(const QList<MediaAsset>& assets);
QList<LibraryTile> source(const QList<MediaSources::File>& files, const QList<MediaAsset>& assets);

// Image and sound files of a source, by lower-cased extension.
bool isImagePath(const QString& path);
bool isAudioPath(const QString& path);

}  // namespace LibraryTiles
