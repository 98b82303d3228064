#include "UI/Timeline/LaneItems.h"

#include "Engine/Model/ProjectState.h"

#include <algorithm>
#include <limits>

namespace {

// QRectF::intersects needs positive area on both sides; a zero-width rect
// never touches anything.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom() && a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0;
}

}  // namespace

LaneItemIndex::LaneItemIndex(const ProjectState& state) {
  auto lane = [](std::vector<LaneList>& lanes, qint64 track) -> LaneList* {
    if (track < 0 || track > 1'000) return nullptr;  // a damaged track number draws nowhere
    if (lanes.size() <= size_t(track)) lanes.resize(size_t(track) + 1);
    return &lanes[size_t(track)];
  };
  for (int i = 0; i < state.clips.size(); ++i) {
    const VideoClip& c = state.clips.at(i);
    if (LaneList* l = lane(video_, c.track))
      l->items.push_back({Kind::video, i, c.id, c.timelineStart, c.timelineEnd()});
  }
  for (int i = 0; i < state.motions.size(); ++i) {
    const MotionClip& m = state.motions.at(i);
    if (LaneList* l = lane(video_, m.track))
      l->items.push_back({Kind::motion, i, m.id, m.timelineStart, m.timelineEnd()});
  }
  for (int i = 0; i < state.audio.size(); ++i) {
    const AudioClip& a = state.audio.at(i);
    if (LaneList* l = lane(audio_, a.track))
      l->items.push_back({Kind::audio, i, a.id, a.timelineStart, a.timelineEnd()});
  }
  for (auto* lanes : {&video_, &audio_}) {
    for (LaneList& l : *lanes) {
      std::stable_sort(l.items.begin(), l.items.end(),
                       [](const Item& a, const Item& b) { return a.start < b.start; });
      l.maxEnds.resize(l.items.size());
      double running = -std::numeric_limits<double>::infinity();
      for (size_t i = 0; i < l.items.size(); ++i) {
        running = std::max(running, l.items[i].end);
        l.maxEnds[i] = running;
      }
    }
  }
}

const LaneItemIndex::LaneList* LaneItemIndex::list(const TimelineMetrics::Lane& lane) const {
  const auto& lanes = lane.kind == TimelineMetrics::Lane::Kind::video ? video_ : audio_;
  if (lane.track < 0 || size_t(lane.track) >= lanes.size()) return nullptr;
  return &lanes[size_t(lane.track)];
}

QList<LaneItemIndex::Item> LaneItemIndex::built(
    const TimelineMetrics::Lane& lane, const TimelineBodyGeometry::TimeRange& window) const {
  QList<Item> out;
  const LaneList* l = list(lane);
  if (!l) return out;
  // The first item whose running end passes lo; none before it can overlap.
  const auto from = std::upper_bound(l->maxEnds.begin(), l->maxEnds.end(), window.lo);
  for (size_t i = size_t(from - l->maxEnds.begin()); i < l->items.size(); ++i) {
    const Item& item = l->items[i];
    if (!(item.start < window.hi)) break;
    if (window.lo < item.end) out.append(item);
  }
  return out;
}

QList<LaneItemIndex::Item> LaneItemIndex::built(
    const TimelineMetrics& metrics, const TimelineBodyGeometry::TimeRange& window) const {
  QList<Item> out;
  for (int t = metrics.videoTrackCount - 1; t >= 0; --t)
    out.append(built(TimelineMetrics::Lane::video(t), window));
  for (int t = 0; t < metrics.audioTrackCount; ++t)
    out.append(built(TimelineMetrics::Lane::audio(t), window));
  return out;
}

QSet<QUuid> marqueeHits(const QRectF& rect, const TimelineMetrics& metrics,
                        const ProjectState& state) {
  QSet<QUuid> hits;
  const qreal pps = metrics.pps;
  const qreal videoHeight = metrics.videoLaneHeight();
  for (const VideoClip& c : state.clips) {
    const QRectF block(c.timelineStart * pps, metrics.videoTrackTop(int(c.track)),
                       c.effectiveDuration() * pps, videoHeight);
    if (overlaps(block, rect)) hits.insert(c.id);
  }
  for (const MotionClip& m : state.motions) {
    const QRectF block(m.timelineStart * pps, metrics.videoTrackTop(int(m.track)),
                       m.duration() * pps, videoHeight);
    if (overlaps(block, rect)) hits.insert(m.id);
  }
  for (const AudioClip& a : state.audio) {
    const QRectF block(a.timelineStart * pps, metrics.audioTrackTop(int(a.track)),
                       a.sourceDuration * pps, metrics.audioLaneHeight());
    if (overlaps(block, rect)) hits.insert(a.id);
  }
  return hits;
}
