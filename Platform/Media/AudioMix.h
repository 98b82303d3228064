#pragma once
// Per-track volume for the audio of a Composition: a list of linear volume
// ramps per composition audio track.
//
// Level rules, per sample:
// - 1.0 before the first ramp;
// - inside a ramp, a straight line from its start volume to its end volume;
// - the last ramp's end volume holds between ramps and after the last one.
// Ramps are kept in start order; one that starts where an earlier one ends
// continues it.
//
// Identity matters: a build's ledger keys on the parameters object, so
// parameters are held through shared pointers. Thread contract: filled by
// one flow of control, then read-only (shared_ptr to const) from any thread.

#include "Platform/Media/MediaTime.h"

#include <QList>

#include <memory>

struct VolumeRamp {
  float startVolume = 1;
  float endVolume = 1;
  MediaTimeRange range;

  bool operator==(const VolumeRamp&) const = default;
};

class AudioMixInputParameters {
 public:
  explicit AudioMixInputParameters(int32_t trackID) : trackID_(trackID) {}

  int32_t trackID() const { return trackID_; }
  const QList<VolumeRamp>& ramps() const { return ramps_; }

  // Adds a ramp; an invalid or empty range is ignored.
  void setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange& range);
  // The level at `seconds` of composition time.
  float volumeAt(double seconds) const;

 private:
  int32_t trackID_;
  QList<VolumeRamp> ramps_;  // by start
};

using AudioMixInputParametersPtr = std::shared_ptr<AudioMixInputParameters>;

struct AudioMix {
  QList<AudioMixInputParametersPtr> inputParameters;

  // The parameters of `trackID`, or null (the track plays at 1.0).
  const AudioMixInputParameters* parametersFor(int32_t trackID) const;
};

using AudioMixPtr = std::shared_ptr<const AudioMix>;
