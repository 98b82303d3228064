#pragma once
// The picture engine of the composer: premultiplied colour in the sRGB
// (non-linear) working space, one 8-bit format throughout
// (QImage::Format_ARGB32_Premultiplied, bytes B, G, R, A in memory); graded
// layers pass through float first (FloatImage.h).
// Conversion and resampling go through libswscale (the frame's own YUV
// matrix and range, a Lanczos kernel for reductions); placing, blending and
// dissolving go through QPainter's raster engine.
//
// Coordinates: top-left origin, y downward, in pixels.
//
// Thread contract: free functions without shared state; any thread.

#include "Platform/Media/VideoFrame.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QTransform>

namespace Pixels {

inline constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

enum class Blend { normal, screen, multiply, overlay, softLight, add };

// `frame` converted to the working format at `size` (its own size when
// empty). A size smaller than the frame's is reached with a Lanczos kernel;
// a larger one bicubic; the frame's own size is converted without
// resampling. YUV sources are read by the media layer's one colour rule
// (their tagged matrix and range; untagged: 709 from 720 lines up, else
// 601, limited range). A null image when the frame cannot be converted.
QImage toWorking(const VideoFrame& frame, QSize size = {});

// toWorking() written straight into `target` at the target's size (kFormat),
// for a picture that replaces every pixel of it. False, with `target`
// unspecified, when the frame is not a decoded frame, carries alpha or
// cannot be converted.
bool convertInto(QImage& target, const VideoFrame& frame);

// `image` resampled to `size` with a Lanczos kernel (straight copy when the
// size is unchanged). A null image for an empty size or a null source.
QImage lanczosResize(const QImage& image, QSize size);

// An opaque canvas of one colour.
QImage solid(QSize size, QColor colour = Qt::black);

// Draws `source` through `toCanvas` (source pixels to canvas pixels) onto
// `canvas`, clipped to it, with bilinear filtering where the mapping is not
// a whole-pixel move. `opacity` scales premultiplied colour and alpha alike
// (source-over at reduced opacity). Nothing is drawn at opacity ≤ 0.
void drawOver(QImage& canvas, const QImage& source, const QTransform& toCanvas,
              double opacity = 1.0);

// Combines the placed `source` with `canvas` by `mode` (the separable PDF
// blend modes; add is the clamped sum), then, when `opacity` < 0.999, takes
// the dissolve between the canvas before and the blended picture at
// `opacity`. Normal mode is drawOver at `opacity`.
void blend(QImage& canvas, const QImage& source, const QTransform& toCanvas, Blend mode,
           double opacity);

// canvas = canvas × (1 − t) + target × t per channel (premultiplied), t in
// 0…1. Both images must have the same size; otherwise nothing changes.
void dissolve(QImage& canvas, const QImage& target, double t);

// Multiplies every pixel of `image` (premultiplied colour and alpha) by the
// matching grey level of `mask` (0 = transparent, 255 = keep), the mask
// stretched to the image's size when they differ.
void applyMask(QImage& image, const QImage& mask);

}  // namespace Pixels
