// Zoom, lane height and timeline panel sizing of the editor state.

#include "Engine/EditorState/EditorUIState.h"

#include <algorithm>
#include <cmath>

namespace {

qreal clampPps(qreal pps) {
  return std::min(std::max(pps, EditorUIState::kMinPixelsPerSecond),
                  EditorUIState::kMaxPixelsPerSecond);
}

qreal clampPanel(qreal height) {
  return std::clamp(height, EditorUIState::kMinPanelHeight, EditorUIState::kMaxPanelHeight);
}

// Lane arithmetic of the panel operations, in points at trackScale 1.
struct LaneTotals {
  qreal lanes = 0;    // 44 per video lane, 22 per audio lane
  qreal spacing = 0;  // 2 between neighbouring lanes
};

LaneTotals laneTotals(int videoTracks, int audioTracks) {
  return {44.0 * videoTracks + 22.0 * audioTracks, 2.0 * (videoTracks + audioTracks - 1)};
}

// The largest panel: 48 % of the column, rounded half away from zero, at most 620.
qreal panelCap(qreal columnHeight) {
  return std::min<qreal>(std::round(columnHeight * 0.48), EditorUIState::kMaxPanelHeight);
}

}  // namespace

void EditorUIState::applyZoom(qreal next, std::optional<qreal> anchorX) {
  const qreal old = pixelsPerSecond_;
  if (std::isnan(next) || next == old) return;
  TimelineViewport& vp = *viewport_;
  const qreal anchor = anchorX       ? *anchorX
                       : vp.pointerX ? *vp.pointerX
                                     : vp.viewportSize.width() / 2;
  double t = (vp.hScroll() + anchor) / old;  // seconds under the anchor
  if (!std::isfinite(t)) t = 0;
  setPixelsPerSecond(next);
  vp.setHScroll(t * next - anchor);
  vp.clamp();
}

void EditorUIState::zoom(qreal factor, std::optional<qreal> anchorX) {
  applyZoom(clampPps(pixelsPerSecond_ * factor), anchorX);
}

void EditorUIState::zoomGesture(qreal magnification, std::optional<qreal> anchorX) {
  if (!zoomGestureBase) zoomGestureBase = pixelsPerSecond_;
  applyZoom(clampPps(*zoomGestureBase * magnification), anchorX);
}

void EditorUIState::zoomToFit(double duration) {
  TimelineViewport& vp = *viewport_;
  const qreal width = vp.viewportSize.width();
  if (!(duration > 0) || !(width > 40)) return;
  setPixelsPerSecond(clampPps((width - 24) / duration));
  vp.setHScroll(0);
  vp.clamp();
}

void EditorUIState::zoomVertical(qreal factor) {
  const qreal next = trackScale_ * factor;
  if (std::isnan(next)) return;
  setTrackScale(std::min(std::max(next, kMinTrackScale), kMaxTrackScale));
}

void EditorUIState::fitTimeline(int videoTracks, int audioTracks, qint64 loadCount) {
  if (loadCount == fittedLoadCount || videoTracks + audioTracks < 1) return;
  // An unmeasured column leaves the load unfitted, so a later call still fits it.
  if (!(canvasColumnHeight > 300)) return;
  fittedLoadCount = loadCount;

  const LaneTotals t = laneTotals(videoTracks, audioTracks);
  const qreal cap = panelCap(canvasColumnHeight);
  const qreal available = cap - kPanelChrome;
  qreal scale = 1;
  if (t.lanes + t.spacing > available)
    scale = std::max<qreal>((available - t.spacing) / t.lanes, 0.75);
  scale = std::clamp(scale, kMinTrackScale, kMaxTrackScale);
  setTrackScale(scale);
  setTimelinePanelHeight(clampPanel(std::min(t.spacing + t.lanes * scale + kPanelChrome, cap)));
}

void EditorUIState::growTimelineIfNeeded(int videoTracks, int audioTracks) {
  if (userSizedPanel || !(canvasColumnHeight > 300) || videoTracks + audioTracks < 1) return;
  const LaneTotals t = laneTotals(videoTracks, audioTracks);
  const qreal needed = t.lanes * trackScale_ + t.spacing + kPanelChrome;
  const qreal target = std::min(needed, panelCap(canvasColumnHeight));
  if (target > timelinePanelHeight_ + 1) setTimelinePanelHeight(clampPanel(target));
}
