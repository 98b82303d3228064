#pragma once
// The motion warm-up: after the document's motion clips change, one frame
// of each (the first kMaxClips, in document order) is drawn on a background
// thread and thrown away, so the renderer's caches (video stills, and the
// painters' rasters) are filled before playback reaches them. Each clip is
// drawn at min(0.25, duration / 2) s, or 0.1 s when it is shorter than
// 0.2 s, not exact, on the project's canvas, with the library's assets by
// id (the first of a repeated id wins). A new set of clips cancels the
// running warm-up between two clips; an unchanged set starts nothing.
//
// Thread contract: warm() on the main thread only; the drawing runs on the
// warm-up's own thread ("com.qor.video.motion.warm", one thread, low
// priority) and touches only its captured values and the renderer.

#include "Engine/Model/ProjectState.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

#include <QSize>

#include <functional>

namespace MotionWarmUp {

inline constexpr int kMaxClips = 200;

// The clip time a clip of `duration` seconds is drawn at.
double warmTime(double duration);

// Starts a warm-up of `state`'s motion clips unless they equal the last
// ones warmed.
void warm(const ProjectState& state);

// Tests: how a clip is drawn (default: MotionRenderer::image, the image
// discarded); waits until the running warm-up ends; forgets the clips
// last warmed.
using Draw = std::function<void(const MotionSpec& spec, double at, QSize canvas,
                                const MotionRenderer::AssetURLProvider& assetURL)>;
void setDraw(Draw draw);
void waitForDone();
void reset();

}  // namespace MotionWarmUp
