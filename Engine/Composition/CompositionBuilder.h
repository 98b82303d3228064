#pragma once
// The one road from an edit document to playable and exportable media: a
// ProjectState becomes a Composition (blank base, one video track and one
// paired audio track per used video lane, one audio track per used audio
// lane), the audio mix of every clip's volume ramps, the footage layers
// and the records that let the mix be remade without a rebuild.
//
// Phases, in order: set-up (empty document → empty result), blank base
// (the blank movie repeated from 0 to the project length + 1 s), video
// lanes, audio lanes, audio mix, transitions (not laid yet), result.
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

// The video clips a build leaves out by the lane overlap rule (a clip that
// starts more than 5 ms before the end of the clip placed before it on its
// lane), judged from the document alone as if every file were readable.
// For the timeline checker and the agent.
QList<QUuid> overlappingClipsDropped(const ProjectState& state);

}  // namespace CompositionBuilder
