#include "UI/Timeline/RulerLayout.h"

#include "Engine/Model/ProjectState.h"

#include <algorithm>
#include <cmath>

namespace RulerLayout {

namespace {

constexpr double kLadder[] = {0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300};
constexpr double kFallbackInterval = 600;
constexpr double kMinorDivisions = 5;
constexpr qreal kMinMinorSpacing = 7;

// Times from `first` through `bound` every `step`, computed by index so long
// spans gather no rounding drift.
QList<double> every(double first, double bound, double step) {
  QList<double> out;
  if (!(step > 0) || !std::isfinite(first) || !std::isfinite(bound)) return out;
  for (qint64 i = 0;; ++i) {
    const double t = first + double(i) * step;
    if (t > bound + 1e-9) break;
    out.append(t);
  }
  return out;
}

}  // namespace

double tickInterval(qreal pps) {
  if (!(pps > 0)) return kFallbackInterval;
  const double span = 100.0 / pps;
  for (double rung : kLadder)
    if (rung >= span) return rung;
  return kFallbackInterval;
}

Ticks ticks(const TimelineMetrics& metrics, const TimelineBodyGeometry::TimeRange& window) {
  Ticks t;
  t.interval = tickInterval(metrics.pps);
  const double first = std::max(0.0, std::floor(window.lo / t.interval) * t.interval);
  const double bound = std::min(window.hi, TimelineBodyGeometry::contentSeconds(metrics));
  t.majors = every(first, bound, t.interval);
  if (metrics.pps * t.interval / kMinorDivisions >= kMinMinorSpacing)
    t.minors = every(first, bound, t.interval / kMinorDivisions);
  return t;
}

std::optional<QRectF> inOutBand(const ProjectState& state, const TimelineMetrics& metrics) {
  if (!state.inPoint) return std::nullopt;
  const double in = *state.inPoint;
  const double end =
      state.outPoint ? *state.outPoint : TimelineBodyGeometry::contentSeconds(metrics);
  const qreal width = std::max<qreal>(0, end * metrics.pps - in * metrics.pps);
  return QRectF(in * metrics.pps, 0, width, kHeight);
}

std::optional<qreal> inBracketX(const ProjectState& state, qreal pps) {
  if (!state.inPoint) return std::nullopt;
  return *state.inPoint * pps;
}

std::optional<qreal> outBracketX(const ProjectState& state, qreal pps) {
  if (!state.outPoint) return std::nullopt;
  return *state.outPoint * pps - kBracketWidth;
}

QList<MarkerTick> markers(const ProjectState& state, qreal pps,
                          const TimelineBodyGeometry::TimeRange& window,
                          const std::optional<QUuid>& draggedID, double ghostTime) {
  QList<MarkerTick> out;
  for (const Marker& m : state.markers) {
    if (!window.contains(m.time)) continue;
    const double shown = draggedID && *draggedID == m.id ? ghostTime : m.time;
    const QRectF frame(pps * shown - kMarkerWidth / 2, kHeight - kMarkerHeight, kMarkerWidth,
                       kMarkerHeight);
    out.append({m.id, shown, m.name, frame,
                frame.adjusted(-kMarkerSlop, -kMarkerSlop, kMarkerSlop, kMarkerSlop)});
  }
  return out;
}

QString markerToolTip(const QString& name) {
  return name.isEmpty() ? QStringLiteral("marker") : name;
}

QRectF capFrame(double time, qreal pps) {
  return QRectF(time * pps - kCapWidth / 2, kHeight - kCapHeight, kCapWidth, kCapHeight);
}

QRectF capHitFrame(double time, qreal pps) {
  return capFrame(time, pps).adjusted(-kCapSlop, -kCapSlop, kCapSlop, kCapSlop);
}

}  // namespace RulerLayout
