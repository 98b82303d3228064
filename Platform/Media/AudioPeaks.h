#pragma once
// The loudness envelope of a file's sound: its first audio stream decoded
// as 8 kHz mono float (the mean of the channels, so full-scale sound gives
// values up to 1) and folded into one peak, the largest absolute sample,
// per 80 samples (10 ms). Peak i covers source seconds i/100 to (i+1)/100;
// n samples give ceil(n / 80) peaks, the last one over a partial slice.
//
// Blocking; call it on a worker. Thread-safe (each call opens its own
// reader). Opens only what FormatContext allows (local regular files,
// whitelisted demuxers).

#include "Platform/Cancel.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace AudioPeaks {

inline constexpr int kSampleRate = 8000;
inline constexpr int kSamplesPerPeak = 80;
inline constexpr int kPeaksPerSecond = kSampleRate / kSamplesPerPeak;

// Folds samples into peaks; slices run on across calls of add().
class Accumulator {
 public:
  void add(const float* samples, size_t count);
  // The peaks, with the partial last slice when one is open.
  QList<float> finish();

 private:
  QList<float> peaks_;
  float max_ = 0;
  int count_ = 0;
};

// The peaks of `path`'s first audio stream; nullopt when the file has no
// audio stream, cannot be read, or gives no sample at all. A read that fails
// part-way gives the peaks up to there. A raised `cancel` stops the decode
// and gives nullopt.
std::optional<QList<float>> decode(const QString& path, const CancelFlag& cancel = {});

}  // namespace AudioPeaks
