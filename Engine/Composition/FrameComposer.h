#pragma once
// Draws one output frame: footage layers with their decoded source frames
// and motion placements (titles among them), stacked by z on an opaque
// black canvas of the render size. Serves the compositor (export and frame
// capture) and the preview alike. A placement is drawn by the render
// services handed in (RenderServices::motionImage: the motion renderer
// unless a test swaps it).
//
// Colour stage: a layer whose grade does something, or whose effect stack
// holds an entry that does something (the stack replaces the grade), is
// converted from its source straight to float, drawn by ColorGrade or
// ClipEffectRenderer and brought back to the working format; subject
// masks and skin protection take their mattes from the services' subject
// mattes. Other layers keep the 8-bit path.
//
// Thread contract: compose() keeps no state between calls and runs on many
// threads at once (compositor lanes, the preview thread).

#include "Engine/Composition/QorInstruction.h"
#include "Engine/Composition/RenderServices.h"
#include "Platform/Media/VideoFrame.h"

#include <QImage>
#include <QSize>
#include <QTransform>

#include <functional>
#include <optional>

namespace FrameComposer {

struct Quality {
  // How far an oversized source frame is first reduced: to `headroom` times
  // the scale at which it would cover the canvas. 1.6 full, 0.8 draft.
  double headroom = 1.6;
};
inline constexpr Quality kFull{1.6};
inline constexpr Quality kDraft{0.8};

// The source frame of a layer at the frame's time; a null frame leaves the
// layer out.
using FrameSource = std::function<VideoFrame(const QorLayer&)>;

// Where one footage frame lands: the size the source is first converted to
// (reduced with a Lanczos kernel when that shrinks it by 5 % or more, else
// its own size) and the mapping of those pixels onto the canvas
// (orientation, user rotation and flips, fill or fit, user scale and
// position), top-left origin, y downward. `sourceSize` is the picture's
// display size (VideoFrame::displaySize: sample aspect applied), so the
// working picture has square pixels.
struct Placement {
  QSize workingSize;
  QTransform toCanvas;
  double reduction = 1;  // the step-2 scale; ≥ 0.95 means not reduced
};
Placement place(QSize sourceSize, const QorLayer& layer, QSize renderSize, double seconds,
                Quality quality);

// The composed frame (premultiplied ARGB32, opaque) at timeline `seconds`.
// `motions` are not pre-filtered by time; they and the mattes are drawn
// through `services`.
QImage compose(const QList<QorLayer>& layers, const QList<QorMotionPlacement>& motions,
               QSize renderSize, double seconds, Quality quality, bool exact,
               const FrameSource& frame,
               const RenderServices& services = RenderServices::standard());

// compose() drawn into `canvas` (its size is the render size; converted to
// premultiplied ARGB32 first when it is not), every pixel of it replaced.
void composeInto(QImage& canvas, const QList<QorLayer>& layers,
                 const QList<QorMotionPlacement>& motions, double seconds, Quality quality,
                 bool exact, const FrameSource& frame,
                 const RenderServices& services = RenderServices::standard());

// When the frame is exactly one untouched source frame (one layer whose
// frame has the render size in square pixels and no alpha, no orientation,
// transform, ramp, effect or grade, opaque, normal blend, and no motion
// visible), that frame, so that it can go out without conversion;
// otherwise none.
std::optional<VideoFrame> passThrough(const QList<QorLayer>& layers,
                                      const QList<QorMotionPlacement>& motions, QSize renderSize,
                                      double seconds, const FrameSource& frame);

// The frame mixed in its sources' own Y'CbCr samples (Platform/Media/YuvMix)
// when every footage layer is an untouched source of the render size in
// square pixels (as for passThrough, but with any opacity: a dissolve's two
// halves) and all of one kind (format, matrix, range), the motions drawn
// over them; none
// when a layer asks for more, no layer has a frame, or a visible motion
// stands behind a subject (compose() draws those). Nothing goes through
// 8-bit RGB, so where nothing is drawn the samples are the sources' own.
std::optional<VideoFrame> composeYuv(const QList<QorLayer>& layers,
                                     const QList<QorMotionPlacement>& motions, QSize renderSize,
                                     double seconds, const FrameSource& frame,
                                     const RenderServices& services = RenderServices::standard());

}  // namespace FrameComposer
