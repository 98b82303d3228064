#pragma once
// The raw picture of one layer copy, by kind, before placement: library
// pictures, text, shapes and paths from their painters (MotionPainters),
// video and baked web layers from the still cache (VideoFrameCache) at 12
// stills per second of source time, `sizeRel` × the canvas width wide with
// their box at (0, 0). Groups have none: the compositor composes them.
//
// Exact frames (the thread's flag, MotionRenderer::exactFrames): the exact
// still is decoded and waited for; otherwise the cache answers at once with
// the slot or a neighbour up to six slots away, or nothing.
//
// Nothing here throws: what cannot be drawn gives nothing. An asset id the
// provider cannot resolve is logged once per id for the process.
//
// Thread contract: any thread; shared state is the still cache's and the
// set of ids already logged (own mutex).

#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/MotionPicture.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

#include <optional>

namespace MotionRenderer {

std::optional<Picture> baseImage(const MotionLayer& layer, QSize canvas, double time,
                                 double clipDuration, const AssetURLProvider& assetURL,
                                 const Painters& painters = realPainters());

// The source time a video layer shows at copy time `time`: speed (at least
// 0.01) × time + start, looped over `sourceLoopSec` when that is above 0.05
// (the remainder keeps its sign).
double videoSourceTime(const MotionLayer& layer, double time);

}  // namespace MotionRenderer
