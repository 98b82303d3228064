#pragma once
// How much the picture moves inside the shots of a reference, from its
// coarse frame measurements: per shot the mean frame distance between its
// neighbouring sampled frames (ShotDetection's distance), then over the
// shots holding two or more frames the mean of those means and the share
// of static shots (mean below kStaticShot), both 3 dp, and the character:
// locked when the static share is above 0.7, else restless when the mean
// is above 0.09 or the static share below 0.15, else drifting (decided on
// the unrounded values).
//
// A frame belongs to the shot whose start is the latest at or before its
// time (frames before the first shot's start belong to none).
//
// Thread contract: pure; any thread.

#include "Engine/Measure/Measure.h"
#include "Engine/MeasureRecords/Motion.h"
#include "Engine/MeasureRecords/Shot.h"

#include <QList>

#include <optional>

namespace StyleReference {

inline constexpr double kStaticShot = 0.025;

// None with fewer than 3 frames or when no shot holds two frames.
std::optional<Motion> motion(const QList<Measure::FrameMeasurement>& frames,
                             const QList<Shot>& shots);

}  // namespace StyleReference
