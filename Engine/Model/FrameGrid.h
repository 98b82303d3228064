#pragma once
// The project's frame grid: frame k of a project shows timeline time
// k × value / timescale seconds, where a frame lasts value / timescale
// seconds: value 1000 over min(frameRate, 120) × 1000 taken to the nearest
// integer (halves away from zero), or 1000 / 1000 for a rate below 1 or not
// a number. 30 fps is 1000/30000, 29.97 is 1000/29970, 23.976 is 1000/23976.
//
// This is the one rule that puts a time on the grid. The export writes its
// frame k at exactly k × value / timescale (a MediaTime of that value and
// timescale), the preview shows the frame that frameAt() names, and the
// playhead's stops and seeks and the edits made at it land on seconds(k),
// so the picture at the playhead is the export's frame of that index.
//
// Frame times are made from the integer k each time, never summed, so they
// do not drift however long the programme: seconds(k) is the double nearest
// the exact rational, and nearestFrame(seconds(k)) and frameAt(seconds(k))
// give k back. Times are held to ±kLongest seconds before they become frame
// numbers; NaN counts as 0.

#include "Engine/Model/ProjectState.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

struct FrameGrid {
  // Past this a frame number of the finest grid would leave int64.
  static constexpr double kLongest = 1e12;

  qint64 value = 1000;
  qint32 timescale = 30000;

  static FrameGrid of(double frameRate) {
    if (!(frameRate >= 1)) return {1000, 1000};
    return {1000, qint32(std::round(std::min(frameRate, 120.0) * 1000))};
  }
  static FrameGrid of(const ProjectState& state) { return of(state.frameRate); }

  // Frames per second (timescale / value).
  double fps() const { return double(timescale) / double(value); }
  // The start of frame `frame`, seconds.
  double seconds(qint64 frame) const { return double(frame * value) / double(timescale); }
  // The frame whose start is nearest to `seconds` (halves away from zero).
  qint64 nearestFrame(double seconds) const { return std::llround(inFrames(seconds)); }
  // The frame showing at `seconds`: the last one that starts at or before
  // it, with a millionth of a frame's slack for the rounding of doubles.
  qint64 frameAt(double seconds) const { return qint64(std::floor(inFrames(seconds) + 1e-6)); }
  // `seconds` moved to the nearest frame start.
  double snap(double seconds) const { return this->seconds(nearestFrame(seconds)); }
  // The nearest frame start within [0, upper]; when that lies past `upper`,
  // the last frame start at or before it. NaN gives 0.
  double snapWithin(double seconds, double upper) const {
    if (!(seconds > 0)) return 0;
    const double top = std::max(0.0, upper);
    qint64 k = nearestFrame(seconds);
    if (this->seconds(k) <= top) return this->seconds(k);
    k = qint64(std::floor(inFrames(top)));
    while (k > 0 && this->seconds(k) > top) --k;
    return this->seconds(std::max<qint64>(k, 0));
  }

  // Whether a playhead at `seconds` stands at the end `end` of a programme:
  // less than one frame before it (at least `tolerance` before it), on the
  // end's own frame or past it, so play from there would show no whole
  // frame. A playhead exactly one frame before an end on the grid is not at
  // the end: that last frame still plays. NaN is not at the end.
  bool atEnd(double seconds, double end, double tolerance = 0) const {
    // The slack covers the rounding of frame times.
    return seconds >= end - std::max(tolerance, this->seconds(1) * (1 - 1e-6));
  }

  bool operator==(const FrameGrid&) const = default;

 private:
  double inFrames(double seconds) const {
    if (std::isnan(seconds)) return 0;
    return std::clamp(seconds, -kLongest, kLongest) * double(timescale) / double(value);
  }
};
