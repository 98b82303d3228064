#include "Engine/Footage/VisualIndexPlan.h"

#include <algorithm>
#include <cmath>

namespace VisualIndexPlan {

Plan plan(double seconds) {
  Plan p;
  if (!std::isfinite(seconds)) return p;
  p.interval = std::clamp(seconds / kFramesPerFile, kShortestInterval, kLongestInterval);
  double t = std::min(kFirst, seconds / 2);
  while (t < seconds) {
    p.times.append(t);
    t += p.interval;
  }
  if (p.times.isEmpty()) p.times.append(0);
  return p;
}

}  // namespace VisualIndexPlan
