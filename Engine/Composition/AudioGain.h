#pragma once
// A clip's sound settings (volume, gain in dB, fades, gain envelope) as
// volume ramps on the mix parameters of the track that carries it, the mix
// refresh without a rebuild, and the mix key. Pure functions; they run on
// their caller's thread.

#include "Engine/Composition/CompositionRecords.h"
#include "Engine/Model/GainPoint.h"
#include "Engine/Model/ProjectState.h"

namespace CompositionBuilder {

// Adds at most 64 linear ramps approximating envelope × fades × gain over
// `range` (where the clip's sound lies on the composition timeline) to
// `params`, never starting before the ledger's high water for `params`,
// and raises the ledger. No-op for null `params` or a range of 0.01 s or
// less. Times are ticks of `timescale` (600 at every caller).
void applyGain(AudioMixInputParameters* params, RampLedger& ledger, double volume, double gainDb,
               double fadeIn, double fadeOut, const std::optional<QList<GainPoint>>& gain,
               const MediaTimeRange& range, int32_t timescale);

// The mix of `composition` remade from `state`'s sound settings and the
// assignments of the build that made it. Null when nothing is assigned or
// none of the assigned tracks exists any more.
std::shared_ptr<AudioMix> makeAudioMix(const ProjectState& state,
                                       const QList<AudioAssignment>& assignments,
                                       const Composition& composition);

// Hash of exactly the sound settings makeAudioMix applies. Compared only
// within one run.
qint64 mixKey(const ProjectState& state);

}  // namespace CompositionBuilder
