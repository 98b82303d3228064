#include "Platform/Media/AudioPeaks.h"

#include "Platform/Media/AudioSourceReader.h"
#include "Platform/Media/FormatOpen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace AudioPeaks {

void Accumulator::add(const float* samples, size_t count) {
  float max = max_;
  int n = count_;
  for (size_t i = 0; i < count; ++i) {
    max = std::max(max, std::fabs(samples[i]));
    if (++n == kSamplesPerPeak) {
      peaks_.append(max);
      max = 0;
      n = 0;
    }
  }
  max_ = max;
  count_ = n;
}

QList<float> Accumulator::finish() {
  if (count_ > 0) peaks_.append(max_);
  max_ = 0;
  count_ = 0;
  return std::exchange(peaks_, {});
}

std::optional<QList<float>> decode(const QString& path, const CancelFlag& cancel) {
  int stream = -1;
  {
    auto opened = FormatContext::open(path, {std::chrono::seconds(10), cancel});
    if (!opened) return std::nullopt;
    stream = opened.value().audioStream();
  }
  if (stream < 0) return std::nullopt;
  auto reader = AudioSourceReader::open(path, stream, 0, {kSampleRate, 1});
  if (!reader) return std::nullopt;
  Accumulator peaks;
  std::vector<float> chunk;
  chunk.reserve(kSampleRate);
  for (;;) {
    if (cancel.isCancelled()) return std::nullopt;
    chunk.clear();
    const int got = reader->read(kSampleRate, chunk);
    if (got <= 0) break;
    peaks.add(chunk.data(), chunk.size());
  }
  QList<float> out = peaks.finish();
  if (out.isEmpty()) return std::nullopt;
  return out;
}

}  // namespace AudioPeaks
