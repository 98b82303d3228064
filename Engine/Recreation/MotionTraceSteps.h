#pragma once
// The steps of the motion trace, for the trace itself and its tests: the
// per-frame readings, the camera estimate, element tracking and tracks,
// and the entrance classifier. Pixel positions are in the frame's own
// pixels; W and H are the frame's width and height.
//
// Thread contract: pure functions over values; any thread.

#include "Engine/Recreation/MotionTraceRecords.h"
#include "QorPixels/Mask.h"
#include "QorPixels/Raster.h"

#include <QList>

#include <optional>
#include <vector>

namespace ReferenceMotionTrace {

// One decoded frame as the steps read it.
struct TraceFrame {
  double t = 0;                        // presentation time minus `from`, not rounded
  std::vector<QorPixels::Blob> blobs;  // the 60 largest components, largest first
  QorPixels::Raster raster;
  QorPixels::Mask mask;                  // foreground at factor 0.33
  qint64 total = 0;                      // components of ≥ 4 pixels, before the cut to 60
  std::vector<QorPixels::Blob> anchors;  // compact parts of the twice-eroded mask
};

// The frame's readings from its raster.
TraceFrame measureFrame(QorPixels::Raster raster, double t);

// The camera's state in one frame: the mark's centroid and size, pixels.
struct Cam {
  double ax = 0;
  double ay = 0;
  double size = 1;
};

struct CameraEstimate {
  QList<Cam> cams;        // one per frame; last is the stage's reference
  QList<CameraKey> keys;  // simplified
  QList<double> anchor;   // [x, y] frame fractions
  std::optional<double> lostAt;
};

CameraEstimate estimateCamera(const std::vector<TraceFrame>& frames, double W, double H,
                              double fps);
// Keys kept when they move, or more than 0.5 s after the last kept one.
QList<CameraKey> simplifyCamera(const QList<CameraKey>& keys);
// A frame blob's box, area and centroid in stage coordinates (the last
// frame's view); no pixels (the frame blob's own address its frame).
QorPixels::Blob toStage(const QorPixels::Blob& blob, const Cam& cam, const Cam& last);

// The tracks of the frames, at most 60, largest settled box first, ids
// their positions.
QList<Track> trackElements(const std::vector<TraceFrame>& frames, double W, double H, double fps,
                           const CameraEstimate& camera);

// The key of stage blob `box` whose pixels are frame blob `source`.
Key key(const QorPixels::Blob& box, const QorPixels::Blob& source, double t,
        const QorPixels::Raster& raster, const QorPixels::Mask& mask, double W, double H);
// Per-field medians of the last third of the keys (at least one key).
QorPixels::Box settledBox(const QList<Key>& keys);
// Visibility relative to the last third's median (at least 1), capped at 1.
void normaliseAlpha(QList<Key>& keys);
// Keys kept when they change, or more than 0.5 s after the last kept one,
// and the last key.
QList<Key> simplify(const QList<Key>& keys);
// Any set bit within the square of ⌈radius⌉ around (x, y).
bool inked(const QorPixels::Mask& mask, double x, double y, double radius);

// The element's entrance from its keys (alpha normalised) and settled box;
// none for fewer than three keys or no visible arrival. `H` changes
// nothing.
std::optional<Entrance> entrance(const QList<Key>& keys, const QorPixels::Box& settled, double H);

}  // namespace ReferenceMotionTrace
