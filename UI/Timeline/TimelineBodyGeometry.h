#pragma once
// The timeline body's geometry, computed on every layout pass from the
// body's size, the editor state and the document. All values in points.
//
//   rail | 6 | main area (visible width VW)
//   main area:  ruler row 26, gap 2, lanes (visible height LH)
//
// The ruler and lanes are drawn at full content size (CW × CH) and shifted
// by the viewport's scroll offsets; only the built window of time around
// the visible part is prepared for drawing. The window depends on the
// horizontal scroll through whole chunks of max(VW / 2, 100) points, so it
// stays put while the scroll moves within a chunk.

#include "Engine/EditorState/TimelineMetrics.h"

class EditorUIState;
class TimelineViewport;
struct ProjectState;

namespace TimelineBodyGeometry {

inline constexpr qreal kRailGap = 6;
inline constexpr qreal kRulerHeight = 26;
inline constexpr qreal kRulerGap = 2;
inline constexpr qreal kLanesTop = kRulerHeight + kRulerGap;  // 28: lanes below the main area's top
inline constexpr qreal kMinVisibleWidth = 40;
inline constexpr double kMinContentSeconds = 60;
inline constexpr double kContentTailSeconds = 30;
inline constexpr int kMaxTracks = 8;

// A closed range of seconds.
struct TimeRange {
  double lo = 0;
  double hi = 0;
  bool contains(double t) const { return lo <= t && t <= hi; }
  bool operator==(const TimeRange&) const = default;
};

struct Sizes {
  qreal visibleWidth = 0;   // VW
  qreal contentWidth = 0;   // CW
  qreal lanesHeight = 0;    // LH, visible
  qreal contentHeight = 0;  // CH, all lanes
  bool operator==(const Sizes&) const = default;
};

// What the geometry needs of a document: its used track counts (1 + the
// highest track in use, at least 1) and its length. Each is a walk over
// every item, so the body reads them once per document change.
struct DocumentExtent {
  int usedVideoTracks = 1;
  int usedAudioTracks = 1;
  double totalDuration = 0;
  static DocumentExtent of(const ProjectState& state);
};

// pps and lane scale from the editor state; track counts as used by the
// document, plus the drop-target lane a drag offers (only below 8 tracks).
TimelineMetrics metrics(const DocumentExtent& extent, const EditorUIState& ui);

// max(60, totalDuration + 30): the seconds the content spans.
double contentSeconds(const TimelineMetrics& metrics);

// Sizes of a body `width` × `height` with a rail `railWidth` wide; never
// negative, VW at least 40.
Sizes sizes(qreal width, qreal height, qreal railWidth, const TimelineMetrics& metrics);

// The built window of time for a horizontal scroll.
TimeRange builtWindow(qreal hScroll, qreal visibleWidth, qreal pps);

// Writes the sizes into the viewport and queues, for the next event-loop
// turn, the scroll to the bottom while it follows the base lanes and the
// clamp of an offset out of range. Never writes an offset itself.
void syncViewport(TimelineViewport& viewport, const Sizes& sizes);

}  // namespace TimelineBodyGeometry
