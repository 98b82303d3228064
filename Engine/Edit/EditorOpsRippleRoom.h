#pragma once
// Ripple trims that make room before they trim. A trailing edge lengthened
// in ripple mode first moves everything starting at or after the clip's old
// end (all unlocked tracks) out of the way, then trims, then pulls what it
// moved back by whatever the trim could not take (the media's end, the
// minimum length), so an abutting neighbour never blocks the lengthening
// and the clip and what follows stay butted. Every other case is the plain
// ripple trim (EditorOps::applyRippleTrim for video; for audio the trim
// followed by a ripple of what follows by the length change).
// Each returns the distance the dragged edge's cut moved on the timeline.

#include "Engine/Edit/EditorOps.h"

namespace EditorOps {

double rippleTrimMakingRoom(const QUuid& clipID, TrimEdge edge, double deltaSeconds,
                            std::optional<double> sourceLength, ProjectState& state);
double audioRippleTrim(const QUuid& itemID, TrimEdge edge, double deltaSeconds,
                       std::optional<double> sourceLength, ProjectState& state);

}  // namespace EditorOps
