#pragma once
// "split_clip", "split_audio", "delete_clips" and "ripple_delete", and the
// quiet-instant search that "split_clip" falls back on.
//
// "split_clip" keeps cuts out of spoken words: it asks the speech guard for
// a safe cut near the requested time (source seconds of the clip's media)
// and maps the answer back to the timeline through the clip as it stands
// once the answer arrives, so an edit made meanwhile (a move, a trim) cannot
// send the cut to the wrong place. A call abandoned while it waited cuts
// nothing.
//
// Thread contract: main thread; "split_clip" suspends while it waits for the
// speech guard and the waveform peaks, and re-reads the store afterwards.

#include "Agent/Executor/Tools/Support/EditToolServices.h"
#include "Engine/Model/ProjectState.h"

#include <QCoroTask>

namespace SplitDeleteTools {

// The quietest 10 ms instant within `windowSec` of timeline time `t` in the
// sound under it (the sound linked to the topmost video clip there, else the
// one on the lowest audio track), in timeline seconds; `t` itself when no
// sound covers it or its peaks are unknown (`caches.peaks`). Equal minima:
// the earliest wins.
QCoro::Task<double> snapToQuiet(double t, ProjectState state, double windowSec,
                                EditToolServices::Services caches);

}  // namespace SplitDeleteTools
