#include "Engine/EditorState/TimelineMetrics.h"

#include <algorithm>
#include <cmath>

qreal TimelineMetrics::laneTop(const Lane& lane) const {
  return lane.kind == Lane::Kind::video ? videoTrackTop(lane.track) : audioTrackTop(lane.track);
}

qreal TimelineMetrics::totalHeight() const {
  const int lanes = videoTrackCount + audioTrackCount;
  if (lanes < 1) return 0;
  return kLaneSpacing * (lanes - 1) + videoLaneHeight() * videoTrackCount +
         audioLaneHeight() * audioTrackCount;
}

std::optional<TimelineMetrics::Lane> TimelineMetrics::lane(qreal y) const {
  // Rows are compared as doubles before any conversion, so a huge or
  // infinite y is simply below the lanes.
  if (std::isnan(y) || y < 0) return std::nullopt;
  const qreal videoBlock = videoTrackCount * videoPitch();
  if (y < videoBlock) {
    const int row = static_cast<int>(std::floor(y / videoPitch()));
    return Lane::video(videoTrackCount - 1 - std::min(row, videoTrackCount - 1));
  }
  const qreal row = std::floor((y - videoBlock) / audioPitch());
  if (row >= 0 && row < audioTrackCount) return Lane::audio(static_cast<int>(row));
  return std::nullopt;
}
