#include "UI/Timeline/TimelineBodyGeometry.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/DocumentQueries.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace TimelineBodyGeometry {

DocumentExtent DocumentExtent::of(const ProjectState& state) {
  return {int(DocumentQueries::usedVideoTrackCount(state)),
          int(DocumentQueries::usedAudioTrackCount(state)), DocumentQueries::totalDuration(state)};
}

TimelineMetrics metrics(const DocumentExtent& extent, const EditorUIState& ui) {
  TimelineMetrics m;
  m.pps = ui.pixelsPerSecond();
  m.trackScale = ui.trackScale();
  m.videoTrackCount = extent.usedVideoTracks;
  if (ui.dragSpawnVideo() && m.videoTrackCount < kMaxTracks) ++m.videoTrackCount;
  m.audioTrackCount = extent.usedAudioTracks;
  if (ui.dragSpawnAudio() && m.audioTrackCount < kMaxTracks) ++m.audioTrackCount;
  m.totalDuration = extent.totalDuration;
  return m;
}

double contentSeconds(const TimelineMetrics& metrics) {
  return std::max(kMinContentSeconds, metrics.totalDuration + kContentTailSeconds);
}

Sizes sizes(qreal width, qreal height, qreal railWidth, const TimelineMetrics& metrics) {
  Sizes s;
  s.visibleWidth = std::max(width - railWidth - kRailGap, kMinVisibleWidth);
  s.contentWidth = std::max(contentSeconds(metrics) * metrics.pps, s.visibleWidth);
  s.lanesHeight = std::max<qreal>(height - kLanesTop, 0);
  const int lanes = metrics.videoTrackCount + metrics.audioTrackCount;
  s.contentHeight = metrics.videoLaneHeight() * metrics.videoTrackCount +
                    metrics.audioLaneHeight() * metrics.audioTrackCount +
                    TimelineMetrics::kLaneSpacing * (lanes - 1);
  return s;
}

TimeRange builtWindow(qreal hScroll, qreal visibleWidth, qreal pps) {
  const qreal chunk = std::max<qreal>(0.5 * visibleWidth, 100);
  const qreal start = std::floor(hScroll / chunk) * chunk;
  const double lo = start / pps;
  const double hi = (start + visibleWidth) / pps;
  const double pad = std::max(hi - lo, 5.0);
  return {lo - pad, hi + pad};
}

void syncViewport(TimelineViewport& viewport, const Sizes& sizes) {
  viewport.viewportSize = QSizeF(sizes.visibleWidth, sizes.lanesHeight);
  viewport.contentSize = QSizeF(sizes.contentWidth, sizes.contentHeight);
  const qreal maxH = std::max<qreal>(sizes.contentWidth - sizes.visibleWidth, 0);
  const qreal maxV = std::max<qreal>(sizes.contentHeight - sizes.lanesHeight, 0);
  QPointer<TimelineViewport> weak(&viewport);
  if (viewport.vFollowBase && std::abs(viewport.vScroll() - maxV) > 0.5) {
    QTimer::singleShot(0, &viewport, [weak] {
      if (!weak || !weak->vFollowBase) return;
      weak->setVScroll(
          std::max<qreal>(weak->contentSize.height() - weak->viewportSize.height(), 0));
    });
  }
  if (viewport.hScroll() > maxH || viewport.vScroll() > maxV) {
    QTimer::singleShot(0, &viewport, [weak] {
      if (weak) weak->clamp();
    });
  }
}

}  // namespace TimelineBodyGeometry
