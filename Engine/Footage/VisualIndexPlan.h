#pragma once
// Which frames of a video the picture index embeds: one every `interval`
// seconds, the interval growing with the length so that a file gets about
// 400 frames (at least 0.5 s apart, at most 3 s apart).
//
//   interval = clamp(duration / 400, 0.5, 3.0)
//   times    = first, first + interval, … (a running sum) while < duration,
//              first = 0.2, or duration / 2 when that is smaller;
//              the single time 0 when that gives none.
//
// A minute gives 120 frames at 0.2, 0.7, … 59.7; 40 minutes give 800 at 3 s.
// Files of kShortest seconds or less are not indexed at all.
//
// Thread contract: pure functions.

#include <QList>

namespace VisualIndexPlan {

inline constexpr double kShortest = 0.05;  // seconds; this long or shorter: no index
inline constexpr double kFirst = 0.2;
inline constexpr double kShortestInterval = 0.5;
inline constexpr double kLongestInterval = 3.0;
inline constexpr double kFramesPerFile = 400;

struct Plan {
  double interval = kShortestInterval;
  QList<double> times;
  bool operator==(const Plan&) const = default;
};

// The plan of a file `seconds` long (any finite value above kShortest).
Plan plan(double seconds);

// A frame may be taken this far either side of its time.
inline double tolerance(double interval) { return interval / 3; }

}  // namespace VisualIndexPlan
