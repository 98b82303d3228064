#include "Platform/Media/AssetCache.h"

#include <QHash>

#include <mutex>

namespace AssetCache {
namespace {

constexpr int kLimit = 128;

std::mutex& lock() {
  static std::mutex m;
  return m;
}

QHash<QUrl, MediaAssetPtr>& assets() {
  static QHash<QUrl, MediaAssetPtr> table;
  return table;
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
