#include "Engine/Speech/SpeechSafeCut.h"

#include "Engine/Playback/WaveformCache.h"
#include "Engine/Speech/SpeechGuard.h"

namespace SpeechGuard {

QCoro::Task<std::optional<SafeCut>> nearestSafeCut(double sourceTime, QUrl url, double maxShift) {
  const std::optional<SpeechMap::Entry> map = entry(url);
  if (!map) co_return std::nullopt;
  const SpeechMap::Decision decision = SpeechMap::decide(*map, sourceTime, maxShift);
  if (!SpeechMap::refinable(*map, decision)) co_return decision.cut;
  QCoro::Task<std::optional<QList<float>>> asking = WaveformCache::shared().peaks(url);
  const std::optional<QList<float>> peaks = co_await std::move(asking);
  if (!peaks) co_return decision.cut;
  co_return SpeechMap::refine(*map, decision, sourceTime, *peaks);
}

}  // namespace SpeechGuard
