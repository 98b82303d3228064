#pragma once
// What the ruler shows for a zoom, a built window of time and a document,
// in ruler content coordinates (x = seconds × pps from time 0). A pure
// value computed at each redraw; the painter and the pointer handling both
// read it, so what is drawn is what is hit.

#include "Engine/EditorState/TimelineMetrics.h"
#include "UI/Timeline/TimelineBodyGeometry.h"

#include <QList>
#include <QRectF>
#include <QUuid>

#include <optional>

struct ProjectState;

namespace RulerLayout {

inline constexpr qreal kHeight = 26;
inline constexpr qreal kMarkerWidth = 7;
inline constexpr qreal kMarkerHeight = 9;
inline constexpr qreal kMarkerSlop = 3;  // hit shape grows by this on every side
inline constexpr qreal kCapWidth = 13;
inline constexpr qreal kCapHeight = 12;
inline constexpr qreal kCapSlop = 4;
inline constexpr qreal kBracketWidth = 5;
inline constexpr qreal kBracketHeight = 12;

// Seconds between labelled ticks: the first of 0.5, 1, 2, 5, 10, 15, 30,
// 60, 120, 300 not below the seconds 100 points span; 600 beyond (and for a
// pps of 0 or less).
double tickInterval(qreal pps);

struct Ticks {
  double interval = 0;
  QList<double> majors;  // labelled, seconds
  QList<double> minors;  // every interval / 5 when that is at least 7 points apart
};
// Ticks from the multiple of the interval at or before the window's start
// (never below 0) through min(window end, max(60, totalDuration + 30)).
Ticks ticks(const TimelineMetrics& metrics, const TimelineBodyGeometry::TimeRange& window);

// The shaded in/out band; none without an in point. Its end is the out point,
// else max(60, totalDuration + 30); never narrower than 0.
std::optional<QRectF> inOutBand(const ProjectState& state, const TimelineMetrics& metrics);
// Left edges of the brackets: the in point's at in × pps, the out point's at
// out × pps − 5 (its right edge on the out time). Each independent.
std::optional<qreal> inBracketX(const ProjectState& state, qreal pps);
std::optional<qreal> outBracketX(const ProjectState& state, qreal pps);

struct MarkerTick {
  QUuid id;
  double time = 0;  // shown time (the ghost time while dragged)
  QString name;
  QRectF frame;     // 7 × 9 on the ruler's bottom edge, point centred on the time
  QRectF hitFrame;  // frame grown by 3 on every side
};
// Markers within the window (both bounds included), in document order; the
// marker `draggedID`, when given, at `ghostTime` instead of its own time.
QList<MarkerTick> markers(const ProjectState& state, qreal pps,
                          const TimelineBodyGeometry::TimeRange& window,
                          const std::optional<QUuid>& draggedID = std::nullopt,
                          double ghostTime = 0);
// Tooltip of a marker: its name, or "marker" when the name is empty.
QString markerToolTip(const QString& name);

// The playhead cap's frame (13 × 12 on the bottom edge, centred on the time)
// and its hit frame (grown by 4 on every side).
QRectF capFrame(double time, qreal pps);
QRectF capHitFrame(double time, qreal pps);

}  // namespace RulerLayout
