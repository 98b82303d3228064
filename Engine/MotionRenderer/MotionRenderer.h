#pragma once
// The motion renderer: one frame of a motion document at a clip-local time,
// drawn into a picture exactly the canvas size.
//
// Design note. The frame is built in top-left, y-down canvas pixels; the
// documents' positions (frame fractions, y down) need no flip, and the
// rules written for a bottom-left canvas (anchors "top"/"bottom", the
// keep-in-frame edge that wins, the camera's pan and roll, the tilt's
// corners) are turned once, where the placement applies them
// (MotionPlacement, MotionGeometry). Layers are composed by MotionCompose,
// each copy's raw picture comes from MotionBaseImage (video and web frames
// here, the other kinds through the painter slots of MotionPainters), and
// blends and affine or four-corner placement go through QPainter.
//
// Frame set-up (image()): background ("transparent" in any letter case, a
// "#RRGGBB" colour, else black), a budget of kBudget layer copies for each
// pass, one pass or 2…8 motion-blur sub-frames spread over 1/60 s and
// averaged, then the finish (SurfaceFinish: glow and grain).
//
// Budget: every sub-frame has a budget of its own, so late sub-frames of a
// busy document are not starved and faded out of the average.
//
// Thread contract: image() and hitBoxes() run on any thread, at the same
// time on many; each call owns its budget and pictures. Shared state: the
// raster caches (RasterCache, own locks), the still cache
// (VideoFrameCache), the per-thread exact-frames flag below.

#include "Engine/Model/MotionSpec.h"
#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/MotionPicture.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QUrl>

#include <functional>
#include <optional>

namespace MotionRenderer {

inline constexpr int kBudget = 300;      // layer copies per pass
inline constexpr int kMaxSubFrames = 8;  // motion-blur samples
inline constexpr double kShutter = 1.0 / 60.0;

// A library asset id to its file, or nothing.
using AssetURLProvider = std::function<std::optional<QUrl>(const QString& assetId)>;

// The drawing budget of one pass: `remaining` copies may still be drawn;
// `exhausted` once a copy was refused. Used by one thread at a time.
struct Budget {
  int remaining = kBudget;
  bool exhausted = false;
};

// Where one drawn layer copy landed: its index path (top level first), its
// copy index, its box in its own coordinates and the map from there to the
// canvas (top-left origin, y down, canvas pixels; without the tilt).
struct HitBox {
  QList<int> path;
  int copy = 0;
  QRectF localExtent;
  QTransform placement;
  bool operator==(const HitBox&) const = default;
};

// The frame at clip time `t` on a canvas of `canvas` pixels: premultiplied
// ARGB32 of exactly that size, or nothing for an empty canvas. `exact` asks
// for export-grade frames (video stills decoded and waited for) and is the
// thread's exact-frames flag for the duration of the call. Text, shapes,
// paths and pictures are drawn by `painters` (MotionPainters.h).
std::optional<QImage> image(const MotionSpec& spec, double t, QSize canvas, bool exact,
                            const AssetURLProvider& assetURL,
                            const Painters& painters = realPainters());

// image() drawn onto `target`, a picture of the canvas size (premultiplied
// ARGB32) that must be wholly transparent. Returns the frame's drawn
// bounds: every pixel outside them is still transparent (the whole canvas
// under an opaque background; empty when nothing was drawn). The layers'
// boxes are grown by what spreads beyond them (blur, shadows, motion-blur
// sub-frames, the glow), so a caller may clear, copy or blend that part
// alone and get the pixels of the whole canvas. With wholeCanvas() set the
// finish works on the whole frame and the whole canvas is returned.
QRect drawInto(QImage& target, const MotionSpec& spec, double t, bool exact,
               const AssetURLProvider& assetURL, const Painters& painters = realPainters());

// Whether frames are drawn, finished and blended over the whole canvas
// (the reference the drawn-bounds path is checked against) rather than
// over their drawn bounds only. Process-wide, off unless a test sets it.
bool wholeCanvas();
void setWholeCanvas(bool on);

// Where every copy drawn at `t` lands, in drawing order: the layers placed
// as in a single pass (every painter runs, nothing is composed), without
// background, blur sub-frames or finish.
QList<HitBox> hitBoxes(const MotionSpec& spec, double t, QSize canvas,
                       const AssetURLProvider& assetURL, const Painters& painters = realPainters());

// The times of the passes of a frame at `t`: t alone, or, when the largest
// `motionBlurSamples` N of the top-level layers is 2 or more, min(N, 8)
// times t + (j / (N − 1) − 0.5) / 60.
QList<double> passTimes(const MotionSpec& spec, double t);

// The background colour of `spec`: transparent, the parsed colour, or black.
QColor backgroundColour(const QString& background);

// The exact-frames flag of the calling thread (false outside image()).
bool exactFrames();
// Sets the flag for its lifetime and puts the previous state back (absent
// stays absent) when it ends.
class ExactFramesScope {
 public:
  explicit ExactFramesScope(bool exact);
  ~ExactFramesScope();
  ExactFramesScope(const ExactFramesScope&) = delete;
  ExactFramesScope& operator=(const ExactFramesScope&) = delete;
  // The raw state, absent when no call set it (tests).
  static std::optional<bool> current();

 private:
  std::optional<bool> saved_;
};

}  // namespace MotionRenderer
