#pragma once
// The one road from an edit document to playable and exportable media: a
// ProjectState becomes a Composition (blank base, one video track and one
// paired audio track per used video lane, one audio track per used audio
// lane), the audio mix of every clip's volume ramps, the footage layers
// and the records that let the mix be remade without a rebuild.
//
// Phases, in order: set-up (empty document → empty result), blank base
// (the blank movie repeated from 0 to the project length + 1 s), video
// lanes, audio lanes, audio mix, transitions (dissolves from the clips'
// handles, TransitionLayers.h), result.
// No failure reaches the caller: an unreadable file, a missing track or a
// refused insert leaves that clip (or its sound) out.
//
// Thread contract: build() runs the whole build on the thread pool and
// resumes the caller on its own thread; buildNow() is the same work,
// blocking, for callers already on a worker (never the GUI thread: it
// waits for the blank movie and for file opens). Builds share only the
// asset cache and the blank movie, both locked.

#include "Engine/Composition/AudioGain.h"
#include "Engine/Composition/CompositionRecords.h"
#include "Engine/Model/ProjectState.h"

#include <QCoro/QCoroTask>

namespace CompositionBuilder {

struct BuildOptions {
  bool exact = false;        // export and frame capture; handed to the video composition
  bool includeVideo = true;  // false: sound only (the player's rebuild)
};

QCoro::Task<Built> build(ProjectState state, BuildOptions options);
Built buildNow(const ProjectState& state, BuildOptions options);

// Hash of what changes a built composition's layout: the clips' media,
// places, tracks, speeds and mute flags, the transitions, the disabled,
// muted and solo track sets, and the project length on the 1/600 s grid.
qint64 structuralKey(const ProjectState& state);

// The video composition drawn by the compositor for `layout`: the timeline
// cut at every layer boundary (ticks of 1/600 s) up to the later of the last
// layer end and the project length, plus one second; each segment lists its
// visible layers bottom to top, those below a layer that covers the whole
// frame left out, and carries a placement for every motion clip on an
// enabled video track (titles included: a read turns older documents' text
// overlays into motion clips). The render size is the canvas's unless
// `renderSize` is given. None for an empty layout.
std::optional<VideoComposition> makeVideoComposition(const QList<PlacedLayer>& layout,
                                                     const ProjectState& state,
                                                     std::optional<QSize> renderSize, bool exact);

// Whether `layer` hides everything below it on a W × H canvas: opaque,
// normal blend, unramped, of the canvas's orientation, without blur or
// unknown effects, and unrotated with its scaled picture reaching every
// edge. `clip` is the layer's clip, or null for the blank base.
bool coversFrame(const PlacedLayer& layer, const VideoClip* clip, QSize canvas);

// The video clips a build leaves out by the lane overlap rule (a clip that
// starts more than 5 ms before the end of the clip placed before it on its
// lane), judged from the document alone as if every file were readable.
// For the timeline checker and the agent.
QList<QUuid> overlappingClipsDropped(const ProjectState& state);

}  // namespace CompositionBuilder
