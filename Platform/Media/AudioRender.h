#pragma once
// The audio render engine shared by the player and the exporter: turns a
// Composition's audio tracks and an AudioMix into one stream of samples in
// the working format.
//
// Working format: 48 kHz, two channels, 32-bit float, interleaved. Sources
// are decoded and resampled with libswresample; mono goes to both channels
// at unity, other layouts are down-mixed by libswresample's standard matrix.
// A segment whose composition length differs from its source length is
// time-scaled keeping its pitch (libavfilter's atempo, chained for ratios
// outside 0.5…2). Each track's samples are multiplied by its mix level per
// sample (1.0 for a track the mix does not name) and the tracks are summed
// without limiting. Where a track has no segment, or its source has ended,
// it is silent.
//
// Thread contract: one AudioRenderer is driven by one thread at a time
// (the player's render thread or the exporter). setMix() may be called from
// any thread and takes effect at the next render() call, that is within
// one buffer.

#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

inline constexpr int kWorkingSampleRate = 48000;
inline constexpr int kWorkingChannels = 2;

class AudioRenderer {
 public:
  AudioRenderer(std::shared_ptr<const Composition> composition, AudioMixPtr mix);
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  void setMix(AudioMixPtr mix);

  // Writes `frames` frames (2 floats each) of composition time starting at
  // sample `start` (start / 48000 s) into `out`. Sequential calls continue
  // the sources' readers; any other start seeks them. Blocking: decodes.
  void render(int64_t start, int frames, float* out);

  // Length of the composition in working samples (rounded up).
  int64_t lengthInSamples() const;

 private:
  struct TrackState;
  std::shared_ptr<const Composition> composition_;
  std::mutex mixLock_;
  AudioMixPtr mix_;
  std::vector<std::unique_ptr<TrackState>> tracks_;
};
