#include "Platform/Media/AssetCache.h"

#include <QHash>

#include <mutex>

namespace AssetCache {
namespace {

constexpr int kLimit = 128;

// The table and its lock are never destroyed: the decoding pools are never
// joined (a hanging demuxer must not hold up quitting), so one of their jobs
// can still ask for an asset while the process runs its exit handlers.
std::mutex& lock() {
  static auto* m = new std::mutex;
  return *m;
}

QHash<QUrl, MediaAssetPtr>& assets() {
  static auto* table = new QHash<QUrl, MediaAssetPtr>;
  return *table;
}

}  // namespace

MediaAssetPtr asset(const QUrl& url) {
  std::lock_guard guard(lock());
  auto& table = assets();
  if (const auto it = table.constFind(url); it != table.constEnd()) return it.value();
  if (table.size() > kLimit) table.clear();
  auto made = std::make_shared<const Media::MediaAsset>(url);
  table.insert(url, made);
  return made;
}

void invalidate(const QSet<QUrl>& urls) {
  std::lock_guard guard(lock());
  for (const QUrl& u : urls) assets().remove(u);
}

int count() {
  std::lock_guard guard(lock());
  return int(assets().size());
}

void clear() {
  std::lock_guard guard(lock());
  assets().clear();
}

}  // namespace AssetCache
