#include "Engine/StyleReference/MotionMeasure.h"

#include "Engine/Sound/Decimals.h"
#include "Engine/StyleReference/ShotDetection.h"

#include <limits>

namespace StyleReference {

std::optional<Motion> motion(const QList<Measure::FrameMeasurement>& frames,
                             const QList<Shot>& shots) {
  if (frames.size() < 3) return std::nullopt;
  QList<double> means;
  qsizetype f = 0;
  for (qsizetype i = 0; i < shots.size(); ++i) {
    const double start = shots[i].startSeconds;
    const double end =
        i + 1 < shots.size() ? shots[i + 1].startSeconds : std::numeric_limits<double>::infinity();
    while (f < frames.size() && frames[f].timeSeconds < start) ++f;
    const qsizetype first = f;
    while (f < frames.size() && frames[f].timeSeconds < end) ++f;
    if (f - first < 2) continue;
    double sum = 0;
    for (qsizetype k = first + 1; k < f; ++k) sum += distance(frames[k - 1], frames[k]);
    means.append(sum / double(f - first - 1));
  }
  if (means.isEmpty()) return std::nullopt;
  double sum = 0;
  qsizetype still = 0;
  for (double m : means) {
    sum += m;
    if (m < kStaticShot) ++still;
  }
  const double mean = sum / double(means.size());
  const double staticShare = double(still) / double(means.size());
  Motion out;
  out.meanIntraShot = Decimals::round(mean, 3);
  out.staticShotRatio = Decimals::round(staticShare, 3);
  if (staticShare > 0.7)
    out.character = Motion::Character::locked;
  else if (mean > 0.09 || staticShare < 0.15)
    out.character = Motion::Character::restless;
  else
    out.character = Motion::Character::drifting;
  return out;
}

}  // namespace StyleReference
