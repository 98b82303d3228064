#include "Engine/MotionRenderer/RasterCache.h"

#include <cmath>

namespace MotionRenderer {

RasterCache::RasterCache(qint64 costLimit) : limit_(costLimit), cache_(costLimit) {}

qint64 RasterCache::cost(const Picture& picture) {
  const QRectF e = picture.isNull() ? QRectF() : picture.extent();
  const double bytes = e.width() * e.height() * 4;
  if (!std::isfinite(bytes) || bytes < 2) return 1;
  return qint64(bytes);
}

std::optional<Picture> RasterCache::object(const QString& key) const {
  std::lock_guard g(lock_);
  if (const Picture* p = cache_.object(key)) return *p;
  return std::nullopt;
}

void RasterCache::set(const Picture& picture, const QString& key) {
  const QRectF e = picture.isNull() ? QRectF() : picture.extent();
  if (!std::isfinite(e.x()) || !std::isfinite(e.y()) || !std::isfinite(e.width()) ||
      !std::isfinite(e.height()))
    return;
  std::lock_guard g(lock_);
  cache_.insert(key, new Picture(picture), cost(picture));
}

void RasterCache::removeAllObjects() {
  std::lock_guard g(lock_);
  cache_.clear();
}

qint64 RasterCache::totalCost() const {
  std::lock_guard g(lock_);
  return cache_.totalCost();
}

// Never destroyed: render threads may still draw while the process ends.
RasterCache& imageCache() {
  static auto* c = new RasterCache(64LL << 20);
  return *c;
}
RasterCache& textCache() {
  static auto* c = new RasterCache(192LL << 20);
  return *c;
}
RasterCache& glyphCache() {
  static auto* c = new RasterCache(32LL << 20);
  return *c;
}
RasterCache& shapeCache() {
  static auto* c = new RasterCache(16LL << 20);
  return *c;
}

}  // namespace MotionRenderer
