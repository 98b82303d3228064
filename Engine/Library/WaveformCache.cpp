#include "Engine/Library/WaveformCache.h"

WaveformCache& WaveformCache::shared() {
  static WaveformCache s;
  return s;
}

QCoro::Task<std::optional<QList<float>>> WaveformCache::peaks(QUrl /*url*/) {
  // No decoder for waveforms in this build.
  co_return std::nullopt;
}
