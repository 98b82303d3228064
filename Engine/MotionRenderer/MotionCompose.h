#pragma once
// The layer compositor: draws one list of layers, in order, over a canvas
// at one time. For each layer it decides the copies (effectiveRepeatCount,
// at most 120, or 60 for text with per-copy texts), gives each copy its
// values and time, takes its raw picture (painters, base images, or its
// children composed for a group), places it, records its hit box, masks
// and fades it, and merges it with the layer's blend. A blended layer with
// several copies gathers them on a clear canvas first and meets the canvas
// once.
//
// A recording pass (`record` set) places every copy and records its box
// but draws nothing: `canvas` is left as it is and may be null.
//
// Every copy spends one unit of the pass's budget before anything else;
// when none is left the layer's remaining copies and every later layer are
// dropped and the budget is marked exhausted. Groups expand at most three
// levels below the top.
//
// Drawn bounds: with `drawn` set, every pixel of the canvas the call may
// change is inside the rectangle it leaves there (grown by union), so a
// caller can clear, finish and blend that part alone.
//
// Runs on the calling thread; shares only the budget, with the recursion.

#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/MotionRaster.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

#include <functional>
#include <optional>

namespace MotionRenderer {

using HitRecorder = std::function<void(const HitBox&)>;

struct ComposeCall {
  QSize canvas;
  double time = 0;
  double clipDuration = 0;
  int depth = 0;
  Budget* budget = nullptr;
  QList<int> path;
  std::optional<MotionCamera> camera;
  AssetURLProvider assetURL;
  HitRecorder record;  // empty when only drawing
  FrameMemo* memo = nullptr;
  const Painters* painters = nullptr;  // null: realPainters()
  QRect* drawn = nullptr;              // grown by what the call draws
};

// Draws `layers` onto `canvas` (premultiplied ARGB32 of the call's size).
void compose(const QList<MotionLayer>& layers, QImage& canvas, const ComposeCall& call);

}  // namespace MotionRenderer
