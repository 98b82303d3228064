#pragma once
// The duration row's binding of the motion and text inspectors: reads the
// `durationSeconds` of the document's motion clip with `motionID` (the
// fallback when it is gone) and writes a new length live into that clip's
// spec, unclamped and unrounded, leaving its start, its layers' timing and
// every other clip alone. A write for a clip that is gone changes no clip
// but still publishes the document once. One undo step per gesture through
// `beginBase` and `commit` over the store. Main thread only.

#include "UI/Inspector/QorSliderBinding.h"

#include <QUuid>

namespace MotionDuration {

inline constexpr double kMotionFallback = 4;
inline constexpr double kTextFallback = 5;

// The live setter alone.
void set(ProjectStore& store, const QUuid& motionID, double seconds);
QorSliderBinding binding(ProjectStore& store, const QUuid& motionID, double fallback);

}  // namespace MotionDuration
