#pragma once
// The geometric half of the compositor: turns a copy's raw picture into its
// place on the canvas, and cuts a placed copy by another layer's shape.
//
// Placement order: properties at the copy's time, visibility (opacity not
// ≥ 0 skips; a scale of 0.001 or less skips; opacity above 1 is 1), the
// reveal wipe, the clamped blur (pixels at 1080 lines), then the map: move
// the anchor to the origin, scale (with repeatScale^c), rotate (clockwise
// on screen), tilt (a four-corner warp, not part of the hit-box map),
// position with repeat offsets and a stable scatter, the keep-in-frame
// nudge of free-standing text (the right and the top edges win), and the
// camera by the copy's depth.
//
// Masks: the mask layer's raw picture at the copy's time and the clip's
// own duration, placed about its centre by its own scale, rotation and
// position (and the camera by its depth); the copy keeps what the mask's
// alpha covers, or with `maskInvert` what it leaves: 1 − α over the canvas.
//
// Pure functions of their inputs apart from the painters' caches; any thread.

#include "Engine/MotionRenderer/MotionGeometry.h"
#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/MotionRaster.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

#include <optional>

namespace MotionRenderer {

// The camera pose of a compose call at `time`: present only at depth 0 with
// a camera, and not the identity.
std::optional<CameraPose> cameraPose(const std::optional<MotionCamera>& camera, int depth,
                                     double time);

struct PlaceInput {
  const MotionLayer* copy = nullptr;    // with its per-copy values
  const MotionLayer* stored = nullptr;  // as the document holds it
  Picture picture;
  std::optional<QRectF> box;  // the painter's box, else the picture's extent
  int copyIndex = 0;
  double time = 0;
  double clipDuration = 0;
  QList<int> layerPath;  // path of the level followed by the layer's index
  QSize canvas;
  std::optional<CameraPose> pose;
  FrameMemo* memo = nullptr;
};

struct Placed {
  Picture picture;       // after reveal and blur, local coordinates
  QTransform toCanvas;   // local → canvas, the tilt included
  QTransform placement;  // local → canvas without the tilt (hit boxes)
  QRectF box;
  double opacity = 1;  // above 0.001, at most 1
};

// Nothing when the copy cannot be seen.
std::optional<Placed> place(const PlaceInput& in);

// The placed mask of layer `maskIndex` of `layers` on a clear canvas, or
// nothing (no picture).
std::optional<QImage> maskPicture(const QList<MotionLayer>& layers, int maskIndex, double time,
                                  double clipDuration, QSize canvas,
                                  const std::optional<CameraPose>& pose,
                                  const AssetURLProvider& assetURL, const Painters& painters);

}  // namespace MotionRenderer
