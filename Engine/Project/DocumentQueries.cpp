#include "Engine/Project/DocumentQueries.h"

#include "Engine/Model/FrameGrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace DocumentQueries {

namespace {

template <class Item>
QList<Item> onTrack(const RecordList<Item>& items, qint64 track) {
  // The items are large: sorting pointers and copying each item once is far
  // cheaper than moving the items about while sorting them.
  std::vector<const Item*> found;
  for (const Item& item : items)
    if (item.track == track) found.push_back(&item);
  std::stable_sort(found.begin(), found.end(), [](const Item* a, const Item* b) {
    return a->timelineStart < b->timelineStart;
  });
  QList<Item> out;
  out.reserve(qsizetype(found.size()));
  for (const Item* item : found) out.append(*item);
  return out;
}

template <class Skip>
QList<Span> spans(const ProjectState& state, qint64 track, const Skip& skip) {
  QList<Span> out;
  for (const VideoClip& c : state.clips)
    if (c.track == track && !skip(c.id)) out.append({c.timelineStart, c.timelineEnd()});
  for (const MotionClip& m : state.motions)
    if (m.track == track && !skip(m.id)) out.append({m.timelineStart, m.timelineEnd()});
  return out;
}

}  // namespace

bool contains(const VideoClip& clip, double time) {
  return clip.timelineStart <= time && time < clip.timelineEnd();
}

QList<VideoClip> clipsOnTrack(const ProjectState& state, qint64 track) {
  return onTrack(state.clips, track);
}

QList<AudioClip> audioOnTrack(const ProjectState& state, qint64 track) {
  return onTrack(state.audio, track);
}

QList<MotionClip> motionsOnTrack(const ProjectState& state, qint64 track) {
  return onTrack(state.motions, track);
}

QList<Span> occupiedSpans(const ProjectState& state, qint64 track,
                          const std::optional<QUuid>& excluding) {
  return spans(state, track, [&](const QUuid& id) { return excluding && *excluding == id; });
}

QList<Span> occupiedSpans(const ProjectState& state, qint64 track,
                          const QSet<QUuid>& excludingAny) {
  return spans(state, track, [&](const QUuid& id) { return excludingAny.contains(id); });
}

double endOfTrack(const ProjectState& state, qint64 track) {
  double end = 0;
  bool any = false;
  for (const Span& s : occupiedSpans(state, track)) {
    end = any ? std::max(end, s.end) : s.end;
    any = true;
  }
  return end;
}

std::optional<VideoClip> topClip(const ProjectState& state, double time) {
  const VideoClip* best = nullptr;
  for (const VideoClip& c : state.clips)
    if (contains(c, time) && (!best || c.track > best->track)) best = &c;
  return best ? std::optional(*best) : std::nullopt;
}

bool isLockedVideoTrack(const ProjectState& state, qint64 track) {
  return state.lockedVideoTracks.contains(track);
}

bool isLockedAudioTrack(const ProjectState& state, qint64 track) {
  return state.lockedAudioTracks.contains(track);
}

bool isItemLocked(const ProjectState& state, const QUuid& id) {
  if (const qsizetype i = state.clips.indexOfId(id); i >= 0)
    return isLockedVideoTrack(state, state.clips.at(i).track);
  if (const qsizetype i = state.audio.indexOfId(id); i >= 0)
    return isLockedAudioTrack(state, state.audio.at(i).track);
  if (const qsizetype i = state.motions.indexOfId(id); i >= 0)
    return isLockedVideoTrack(state, state.motions.at(i).track);
  return false;
}

double totalDuration(const ProjectState& state) {
  double total = 0;
  for (const VideoClip& c : state.clips) total = std::max(total, c.timelineEnd());
  for (const AudioClip& a : state.audio) total = std::max(total, a.timelineEnd());
  for (const TextOverlay& t : state.texts) total = std::max(total, t.start + t.duration);
  for (const MotionClip& m : state.motions) total = std::max(total, m.timelineEnd());
  return total;
}

qint64 usedVideoTrackCount(const ProjectState& state) {
  qint64 highest = 0;
  for (const VideoClip& c : state.clips) highest = std::max(highest, c.track);
  for (const MotionClip& m : state.motions) highest = std::max<qint64>(highest, m.track);
  return highest + 1;
}

qint64 usedAudioTrackCount(const ProjectState& state) {
  qint64 highest = 0;
  for (const AudioClip& a : state.audio) highest = std::max(highest, a.track);
  return highest + 1;
}

FrameDuration frameDurationRational(const ProjectState& state) {
  const FrameGrid grid = FrameGrid::of(state);
  return {grid.value, grid.timescale};
}

}  // namespace DocumentQueries
