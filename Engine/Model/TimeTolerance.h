#pragma once
// Timeline tolerances that several subsystems must agree on, in seconds.

#include <cmath>

namespace TimeTolerance {

// Two video clips on a track meet at a cut when one ends and the other
// starts less than this apart; a transition sits on such a cut.
inline constexpr double cut = 0.02;

// Whether the times `a` and `b` (a clip's end and the next one's start, or
// a clip edge and a transition's time) meet at a cut: strictly less than
// `cut` apart, so a transition is accepted, drawn in preview and export and
// kept on load at exactly the same cuts. NaN meets nothing.
inline bool meetAtCut(double a, double b) { return std::abs(a - b) < cut; }

}  // namespace TimeTolerance
