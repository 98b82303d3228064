#pragma once
// Pixel steps of the renderer over Pictures: resampling to local size,
// the reveal wipe, the clamped blur, and drawing a picture through a
// (possibly four-corner) map onto a canvas with an opacity and a blend.
//
// A frame memo keeps what one frame makes more than once (the resampled or
// blurred still of a repeated video layer), keyed by the source picture's
// identity; it lives for one frame and is shared by the frame's sub-frames
// (its own mutex).

#include "Engine/MotionRenderer/MotionPicture.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <mutex>
#include <optional>

namespace MotionRenderer {

// Lookups in frame memos since the process started (any thread), for the
// benchmarks' hit ratio.
struct MemoStats {
  qint64 hits = 0;
  qint64 misses = 0;
};
MemoStats memoStats();

class FrameMemo {
 public:
  std::optional<Picture> find(const QString& key) const;
  void put(const QString& key, const Picture& picture);
  static QString keyOf(const char* step, const Picture& picture, double value);

 private:
  mutable std::mutex lock_;
  QHash<QString, Picture> pictures_;
};

// realised() through `memo` (may be null).
Picture realisedWith(const Picture& picture, FrameMemo* memo);

// The upper `r` (0…1) of the picture shown in the lower part of its own
// box: moved down by (1 − r) × its height and cut to its box.
Picture revealed(const Picture& picture, double r);

// Clamped to its extent, blurred with `radius` and grown by 2 × radius on
// every side.
Picture blurred(const Picture& picture, double radius, FrameMemo* memo);

// A clear canvas-sized picture.
QImage clearCanvas(QSize canvas);

// Draws `picture` through `toCanvas` (local to canvas coordinates) onto
// `target` at `opacity` with `mode`, smoothly where the map is not a
// whole-pixel move; a picture reduced by more than a third is first
// resampled near its drawn size, so that it does not alias. Returns the
// part of `target` the drawing may have changed (empty when it drew
// nothing): outside it every pixel is as it was.
QRect drawPicture(QImage& target, const Picture& picture, const QTransform& toCanvas,
                  double opacity = 1,
                  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver,
                  FrameMemo* memo = nullptr);

// The pixels of a `target` of `size` that drawing an image of `imageSize`
// through `full` (image pixels to target pixels) may reach: the mapped
// box rounded out with one pixel for the smooth filter, within the target;
// the whole target for a map that is not affine.
QRect reachOf(const QTransform& full, QSize imageSize, QSize target);

}  // namespace MotionRenderer
