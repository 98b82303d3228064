#include "Engine/Speech/SpeechGuard.h"

#include "Engine/Speech/Transcription.h"
#include "Platform/CacheKey.h"

#include <QHash>

namespace SpeechGuard {

namespace {

constexpr int kMostMaps = 16;  // more than this empties the cache

QHash<QString, SpeechMap::Entry>& cache() {
  static QHash<QString, SpeechMap::Entry> maps;
  return maps;
}

}  // namespace

QString identity(const QUrl& url) {
  const CacheKey::FileStamp transcript = CacheKey::stamp(Transcription::cacheFile(url));
  return CacheKey::keyText(url.toLocalFile(), CacheKey::TimeFormat::FractionalSeconds) +
         Transcription::routeSuffix() + QStringLiteral("|") +
         CacheKey::formatTime(transcript.modified, CacheKey::TimeFormat::FractionalSeconds);
}

std::optional<SpeechMap::Entry> entry(const QUrl& url) {
  const QString id = identity(url);
  if (auto it = cache().constFind(id); it != cache().cend()) return *it;
  const std::optional<Transcript> transcript = Transcription::cached(url);
  if (!transcript) return std::nullopt;
  std::optional<SpeechMap::Entry> built = SpeechMap::build(*transcript);
  if (!built) return std::nullopt;
  if (cache().size() > kMostMaps) cache().clear();
  cache().insert(id, *built);
  return built;
}

std::optional<bool> isMidWord(double sourceTime, const QUrl& url) {
  const std::optional<SpeechMap::Entry> map = entry(url);
  if (!map) return std::nullopt;
  return SpeechMap::isMidWord(*map, sourceTime);
}

std::optional<SafeCut> nearestGapMidpoint(double sourceTime, const QUrl& url, double maxShift) {
  const std::optional<SpeechMap::Entry> map = entry(url);
  if (!map) return std::nullopt;
  return SpeechMap::nearestGapMidpoint(*map, sourceTime, maxShift);
}

int cachedMaps() { return int(cache().size()); }

}  // namespace SpeechGuard
