#pragma once
// The painters' raster caches: pictures by text key, bounded by their pixel
// bytes (width × height × 4, at least 1), least recently used evicted
// first. Keys are texts joined with "|", numbers at fixed precision, "-"
// for an absent optional; each painter owns its key format.
//
// Thread contract: every operation takes the cache's own mutex (a leaf
// lock); pictures are handed out as shared copies.

#include "Engine/MotionRenderer/MotionPicture.h"

#include <QCache>
#include <QString>

#include <mutex>
#include <optional>

namespace MotionRenderer {

class RasterCache {
 public:
  explicit RasterCache(qint64 costLimit);

  // The cost of a picture: its extent's width × height × 4, truncated, and 1
  // when that is below 2 (an empty picture costs 1).
  static qint64 cost(const Picture& picture);

  std::optional<Picture> object(const QString& key) const;
  // Stores `picture`; one whose extent is not finite is not stored.
  void set(const Picture& picture, const QString& key);
  void removeAllObjects();
  qint64 totalCost() const;
  qint64 costLimit() const { return limit_; }

 private:
  qint64 limit_;
  mutable std::mutex lock_;
  mutable QCache<QString, Picture> cache_;
};

// The process-wide caches, made on first use and kept for the process.
RasterCache& imageCache();  // 64 MiB: image layers
RasterCache& textCache();   // 192 MiB: text layers
RasterCache& glyphCache();  // 32 MiB: letters layers
RasterCache& shapeCache();  // 16 MiB: rect and circle shapes

}  // namespace MotionRenderer
