#include "Platform/Media/AudioMix.h"

#include <algorithm>

void AudioMixInputParameters::setVolumeRamp(float startVolume, float endVolume,
                                            const MediaTimeRange& range) {
  if (!range.isValid() || range.duration.value <= 0) return;
  const auto at =
      std::upper_bound(ramps_.begin(), ramps_.end(), range.start,
                       [](const MediaTime& t, const VolumeRamp& r) { return t < r.range.start; });
  ramps_.insert(at, VolumeRamp{startVolume, endVolume, range});
}

float AudioMixInputParameters::volumeAt(double seconds) const {
  if (ramps_.isEmpty()) return 1.0f;
  // The last ramp starting at or before `seconds`.
  auto it =
      std::upper_bound(ramps_.begin(), ramps_.end(), seconds,
                       [](double t, const VolumeRamp& r) { return t < r.range.start.seconds(); });
  if (it == ramps_.begin()) return 1.0f;
  const VolumeRamp& r = *(it - 1);
  const double start = r.range.start.seconds();
  const double length = r.range.duration.seconds();
  if (seconds >= start + length) return r.endVolume;
  const double u = (seconds - start) / length;
  return float(double(r.startVolume) + (double(r.endVolume) - double(r.startVolume)) * u);
}

const AudioMixInputParameters* AudioMix::parametersFor(int32_t trackID) const {
  for (const auto& p : inputParameters)
    if (p && p->trackID() == trackID) return p.get();
  return nullptr;
}
