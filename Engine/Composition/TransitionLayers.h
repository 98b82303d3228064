#pragma once
// The transitions phase of the composition build: each transition becomes
// a cross-dissolve drawn from the clips' handles, on two new composition
// video tracks. The clips at the cut keep their placements; the incoming
// clip's picture from before its in-point fades in (0 → 0.5) over
// [cut − h, cut), the outgoing clip's picture from after its out-point fades
// out (0.5 → 0) over [cut, cut + h), both at z = track + 0.25. The sound is
// not cross-faded.
//
// h = min(duration / 2, tail of the outgoing file, head of the incoming
// file), in timeline seconds; a transition with h ≤ 0.03 s is not drawn. A
// track whose span has no end (a still image's one picture, from the media
// layer) has endless head and tail, and its half is laid like any other.
// A half whose track or insertion fails is left out (its track removed);
// the other half is still made. Nothing is logged and nothing fails toward
// the build.
//
// Thread contract: runs inside one build; blocking (asset loads).

#include "Engine/Composition/CompositionRecords.h"
#include "Engine/Model/ProjectState.h"

namespace CompositionBuilder {

// The clip ends (starts) at the transition's cut, within 0.02 s.
bool endsAtCut(const VideoClip& clip, const Transition& transition);
bool startsAtCut(const VideoClip& clip, const Transition& transition);

// The transition layers of `state`, in the order made (per transition the
// pre-roll, then the post-roll); adds their tracks to `composition`.
// Transitions on disabled video tracks are skipped.
QList<PlacedLayer> layTransitions(const ProjectState& state, Composition& composition);

}  // namespace CompositionBuilder
