#pragma once
// The motion trace of one shot of a motion-graphics reference: frames read
// at a fixed rate (at most 180, at most 360 px high), the drawn elements of
// every frame found in its pixels, a camera (zoom and pan of the whole
// picture) estimated from one stable mark, every element followed from
// frame to frame with the camera taken out and turned into a track (keys,
// settled box, kind, entrance, exit), whether the frames are graphics at
// all, the hard cuts inside the range, and summary lines for the agent.
//
// Failures are QorError::captureFailed with the reasons "toSeconds must be
// after fromSeconds" (checked before the file is touched), "No video
// track", "Could not read the reference: <why>" and "No frames could be
// decoded"; no partial trace is returned. Footage or texture is no
// failure: the trace comes back with reliable false and one summary line.
//
// Thread contract: blocking and stateless; run it on a worker thread, never
// the main thread. Several traces may run at once.

#include "Engine/Recreation/MotionTraceRecords.h"
#include "Platform/Cancel.h"
#include "QorPixels/Raster.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace ReferenceMotionTrace {

inline constexpr int kMaxHeight = 360;
inline constexpr int kMaxFrames = 180;
// What the count curve counts in a frame: the connected components of at
// least kCountedArea pixels of its foreground mask at kForegroundFactor.
inline constexpr double kForegroundFactor = 0.33;
inline constexpr int kCountedArea = 4;

// The count the count curve gives a frame of `raster`'s pixels, for readers
// that count another picture to compare with it.
qint64 elementCount(const QorPixels::Raster& raster);

// One decoded frame: the picture and its presentation time in the file.
struct Frame {
  QImage image;
  double seconds = 0;
};

// The size frames of a video shown at `display` (upright) are read at:
// scaled to at most `maxHeight` high, never enlarged, each side truncated
// to whole pixels, made even and at least 2.
QSize readSize(QSize display, int maxHeight = kMaxHeight);

// Frames of the first video track of the file at `path` from `from` to
// `to` (seconds in the file): the first picture at or after `from`, then
// each next picture at or after the previous wanted time plus
// `everySeconds`, at most `cap` of them, upright and at readSize. Reads
// the file once, forward. Throws QorError ("No video track", "Could not
// read the reference: …"); cancelling ends the reading early with the
// frames read so far.
QList<Frame> readFrames(const QString& path, double from, double to, double everySeconds,
                        int maxHeight = kMaxHeight, int cap = kMaxFrames,
                        const CancelFlag& cancel = {});

// The trace of the file's range, frames read at `fps`. Throws QorError.
Trace trace(const QString& path, double from, double to, double fps, const CancelFlag& cancel = {});

// The trace of frames already read (presentation times in the file, in
// order, all of one size). Throws QorError ("No frames could be decoded"
// for none, or for frames under 8 × 8 pixels).
Trace traceFrames(const QList<Frame>& frames, double from, double to, double fps);

}  // namespace ReferenceMotionTrace
