#pragma once
// The text of a counter layer: a number counted from `countFrom` (0 when
// absent) to `countTo` between `countStartSec` and `countEndSec` on the
// layer's clock, shaped by `countEasing`.
//
// Deliberately locale-dependent: with `countGrouping` the digits are grouped
// with the user's current locale (QLocale()), because the number is drawn
// for the user in the picture. Pure apart from reading the default locale;
// safe on any thread.

#include "Engine/Model/MotionLayer.h"

#include <QString>

#include <optional>

namespace MotionCounter {

// `countPrefix` + the count at `t` rounded half away from zero + `countSuffix`;
// nullopt when `countTo` is absent. An end not after the start counts as
// start + 0.001 s. Grouped in the user's locale (grouping separator and minus
// sign) when `countGrouping`, else plain ASCII digits with "-".
std::optional<QString> counterText(const MotionLayer& layer, double t);

}  // namespace MotionCounter
