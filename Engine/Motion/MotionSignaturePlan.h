#pragma once
// What a layer's signature needs that does not depend on time (which
// properties are ramped, the starts of its text units, its character
// count), worked out once so that sampling a layer at every frame only does
// the time-dependent work. Used by the meter and by `everChanges`; the plan
// refers to the layer it was prepared from, which must outlive it.

#include "Engine/Model/MotionLayer.h"

#include <vector>

namespace MotionSignaturePlan {

struct Plan {
  const MotionLayer* layer = nullptr;
  unsigned ramped = 0;             // bit p set when some ramp animates property p
  bool delivered = false;          // a spoken delivery shapes opacity, scale and reveal
  std::vector<double> unitStarts;  // with a `unit`: the start of every unit
  double unitDuration = 0;
  int letters = 0;  // without a `unit` but with a letter stagger: characters
  std::vector<Plan> children;
};

Plan prepare(const MotionLayer& layer);

// Appends the signature of the plan's layer at `t` in a scope of `duration`
// seconds: exactly MotionMeter::signature.
void append(const Plan& plan, double t, double duration, std::vector<double>& out);

}  // namespace MotionSignaturePlan
