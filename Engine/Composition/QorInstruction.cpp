#include "Engine/Composition/QorInstruction.h"

#include <algorithm>
#include <cmath>

double QorLayer::OpacityRamp::value(double seconds) const {
  if (!(start < end)) return to;
  double u = (seconds - start) / (end - start);
  if (std::isnan(u)) u = 0;
  u = std::clamp(u, 0.0, 1.0);
  return from + (to - from) * u;
}

double QorLayer::sourceSeconds(double t) const {
  double d = t - clipStart;
  if (std::isnan(d)) d = 0;
  return std::max(0.0, d) * clipSpeed + sourceStart;
}

QList<int32_t> QorInstruction::requiredSourceTrackIDs() const {
  QList<int32_t> ids;
  ids.reserve(layers.size());
  for (const QorLayer& l : layers) ids.append(l.trackID);
  return ids;
}
