#pragma once
// The one shared MediaAsset per file URL, for the whole process: the
// composition build, the renderer and every reader open a file through it,
// so a file used by several clips and successive builds is opened once.
//
// Thread-safe. The lock is a leaf: it is held only around the table and the
// creation of an asset object (which opens nothing), never while loading.
// At most 129 entries: a miss that finds more than 128 empties the table
// before adding (assets already handed out stay valid for their holders).

#include "Platform/Media/MediaAsset.h"

#include <QSet>
#include <QUrl>

namespace AssetCache {

MediaAssetPtr asset(const QUrl& url);
// Forgets these URLs; the next asset() opens the file anew.
void invalidate(const QSet<QUrl>& urls);
// Entries held now.
int count();
// Empties the table (tests).
void clear();

}  // namespace AssetCache
