#pragma once
// Timeline tolerances that several subsystems must agree on, in seconds.

namespace TimeTolerance {

// Two video clips on a track meet at a cut when one ends and the other
// starts less than this apart; a transition sits on such a cut.
inline constexpr double cut = 0.02;

}  // namespace TimeTolerance
