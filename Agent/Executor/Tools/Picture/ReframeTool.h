#pragma once
// "reframe_clip": one video clip re-cropped for the canvas so that its
// subject stays in frame. The clip is zoomed until it covers the canvas and
// panned by position keyframes that follow the subject (a face, else an upper
// body, else the most salient object), sampled every half second of the
// clip's used source range and steadied (Engine/Subject/Reframe). With
// "mode": "center" no frame is read and the crop is centred. "ratio"
// optionally switches the canvas first.
//
// Order and undo: the clip's media is opened and its video track checked
// before anything is written, so a clip that cannot be read changes nothing,
// the canvas included. A new ratio is then one undo step; the transform,
// written after the sampling, is one more. Both writes go through
// EditTools::Edit: a call stopped (or abandoned by its watchdog) while it
// samples writes nothing further, and its cancel reaches the sampling job.
// The transform replaces the clip's whole transform (keyframes and ramps
// are dropped; rotation and flips are kept); keyframe times are seconds
// from the start of the clip's used source range.
//
// Thread contract: main thread. Media properties load on the thread pool and
// the sampling runs on the reframing worker thread; the body comes back to
// the main thread only to commit.

#include "Agent/Executor/Tools/ToolBodies.h"

namespace ReframeTool {

void registerTools(ToolBodies::Table& table);  // "reframe_clip"

}  // namespace ReframeTool
