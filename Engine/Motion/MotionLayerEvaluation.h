#pragma once
// What one motion layer shows at a time: the performed value of an animated
// property (its ramps, shaped on text layers by a spoken delivery), the start
// of each text unit and the number of repeated copies. Times are seconds on
// the layer's own clock (for a top-level layer, since the clip's start).
// Pure reads of one layer value, safe on any thread.

#include "Engine/Model/MotionLayer.h"

namespace MotionLayerEvaluation {

// The value `property` holds before the layer's first ramp on it: the
// layer's own field, or 1 for reveal, width, height and trim (fully shown).
double baseValue(const MotionLayer& layer, MotionAnimation::Property property);

// The value of `property` at `t`. `clipDuration` is the length in seconds of
// the scope the layer lives in; it bounds a delivery's hold when the layer
// sets none. A text layer with a delivery other than "letters" is hidden
// until `deliveryStartSec` (maskReveal also unrevealed) unless a ramp on that
// property starts no later than the delivery.
double performed(const MotionLayer& layer, MotionAnimation::Property property, double t,
                 double clipDuration);

// The gap between unit starts: `unitStaggerSec` (at least 0) when set, else
// 0.03 for letters, 0.15 for lines and 0.08 otherwise.
double effectiveUnitStagger(const MotionLayer& layer);

// The start of text unit `i` (from 0): from `unitTimes` (continued past its
// end by the stagger), else a karaoke word's start for word units, else
// `unitStartSec` plus i staggers.
double unitStart(const MotionLayer& layer, int i);

// How many copies the layer draws: the largest of `repeatCount` and the
// lengths of the repeat lists that are present; at least 1.
int effectiveRepeatCount(const MotionLayer& layer);

}  // namespace MotionLayerEvaluation
