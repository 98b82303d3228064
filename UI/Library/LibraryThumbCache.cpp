#include "UI/Library/LibraryThumbCache.h"

#include <cmath>
#include <limits>

LibraryThumbCache& LibraryThumbCache::shared() {
  static LibraryThumbCache cache;
  return cache;
}

QString LibraryThumbCache::key(const QString& path, double seconds) {
  double tenths = std::isfinite(seconds) ? std::trunc(seconds * 10) : 0;
  constexpr double kMost = double(std::numeric_limits<qint64>::max() / 2);
  tenths = std::clamp(tenths, -kMost, kMost);
  return path + QLatin1Char('|') + QString::number(qint64(tenths));
}

std::optional<QImage> LibraryThumbCache::find(const QString& key) {
  const auto found = images_.constFind(key);
  if (found == images_.constEnd()) return std::nullopt;
  order_.removeOne(key);
  order_.append(key);
  return *found;
}

void LibraryThumbCache::store(const QString& key, const QImage& image) {
  if (image.isNull()) return;
  if (const auto old = images_.constFind(key); old != images_.constEnd()) {
    bytes_ -= old->sizeInBytes();
    order_.removeOne(key);
  }
  images_.insert(key, image);
  order_.append(key);
  bytes_ += image.sizeInBytes();
  while (bytes_ > budget_ && order_.size() > 1) {
    const QString oldest = order_.takeFirst();
    bytes_ -= images_.take(oldest).sizeInBytes();
  }
}

void LibraryThumbCache::clear() {
  images_.clear();
  order_.clear();
  bytes_ = 0;
}
