// Paste at the playhead and the duplicate drag: copies with fresh ids whose
// linked pictures and sounds form new link groups among themselves.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Project/ProjectStore.h"

#include <QHash>
#include <QMap>

#include <cmath>
#include <limits>

namespace EditorOps {

namespace {

constexpr qint64 kMostTracks = kLastTrack + 1;

// Old link id -> new link id, for the copies of one call.
class LinkRemap {
 public:
  std::optional<QUuid> operator()(const std::optional<QUuid>& old) {
    if (!old) return std::nullopt;
    auto it = table_.find(*old);
    if (it == table_.end()) it = table_.insert(*old, QUuid::createUuid());
    return *it;
  }

 private:
  QHash<QUuid, QUuid> table_;
};

double lengthOf(const VideoClip& c) { return c.effectiveDuration(); }
double lengthOf(const AudioClip& a) { return a.sourceDuration; }
double lengthOf(const MotionClip& m) { return m.duration(); }

template <class T>
QList<T> byStart(QList<T> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const T& a, const T& b) { return a.timelineStart < b.timelineStart; });
  return items;
}

}  // namespace

QList<QUuid> pasteAll(const QList<VideoClip>& videos, const QList<AudioClip>& audio,
                      const QList<MotionClip>& motions, double atPlayhead, DropMode mode,
                      ProjectStore& store, PackOptions pack) {
  if (videos.isEmpty() && audio.isEmpty() && motions.isEmpty()) return {};
  if (!std::isfinite(atPlayhead)) return {};
  double base = std::numeric_limits<double>::max();
  double groupEnd = std::numeric_limits<double>::lowest();
  const auto span = [&](const auto& item) {
    base = std::min(base, item.timelineStart);
    groupEnd = std::max(groupEnd, item.timelineStart + lengthOf(item));
  };
  for (const VideoClip& c : videos) span(c);
  for (const AudioClip& a : audio) span(a);
  for (const MotionClip& m : motions) span(m);
  const double length = groupEnd - base;

  int shift = 0;
  if (!videos.isEmpty()) {
    qint64 lo = videos.first().track, hi = lo;
    for (const VideoClip& c : videos) {
      lo = std::min(lo, c.track);
      hi = std::max(hi, c.track);
    }
    shift =
        int(std::min<qint64>(kLastTrack - hi, std::max(store.state().targetVideoTrack - lo, -lo)));
  }
  const auto landing = [&](double start) { return start - base + atPlayhead; };

  QList<QUuid> newIDs;
  store.mutate([&](ProjectState& s) {
    if (mode == DropMode::insert) {
      if (length > 0) insertSplitAndRipple(atPlayhead, length, {}, s);
    } else {
      QMap<qint64, QList<Span>> videoSpans, soundSpans;
      for (const VideoClip& c : videos)
        videoSpans[c.track + shift].append(
            {landing(c.timelineStart), landing(c.timelineStart) + lengthOf(c)});
      for (const MotionClip& m : motions)
        videoSpans[m.track].append(
            {landing(m.timelineStart), landing(m.timelineStart) + lengthOf(m)});
      for (const AudioClip& a : audio)
        soundSpans[clampTrack(a.track)].append(
            {landing(a.timelineStart), landing(a.timelineEnd())});
      QList<TrackSpans> videoClears;
      for (auto it = videoSpans.cbegin(); it != videoSpans.cend(); ++it)
        videoClears.append({int(it.key()), mergedSpans(it.value())});
      clearVideoRanges(videoClears, {}, s);
      for (auto it = soundSpans.cbegin(); it != soundSpans.cend(); ++it)
        clearAudioRange(mergedSpans(it.value()), int(it.key()), {}, s);
    }

    LinkRemap remap;
    for (VideoClip c : byStart(videos)) {
      c.id = QUuid::createUuid();
      c.linkID = remap(c.linkID);
      c.track += shift;
      c.timelineStart = landing(c.timelineStart);
      if (c.track >= s.videoTrackCount) s.videoTrackCount = std::min(c.track + 1, kMostTracks);
      s.clips.append(c);
      newIDs.append(c.id);
    }
    for (AudioClip a : byStart(audio)) {
      a.id = QUuid::createUuid();
      a.linkID = remap(a.linkID);
      a.track = clampTrack(a.track);
      a.timelineStart = landing(a.timelineStart);
      if (a.track >= s.audioTrackCount) s.audioTrackCount = a.track + 1;
      s.audio.append(a);
      newIDs.append(a.id);
    }
    for (MotionClip m : byStart(motions)) {
      m.id = QUuid::createUuid();
      m.timelineStart = landing(m.timelineStart);
      if (m.track >= s.videoTrackCount)
        s.videoTrackCount = std::min<qint64>(m.track + 1, kMostTracks);
      s.motions.append(m);
      newIDs.append(m.id);
    }
    packPrimary(s, pack);
  });
  return newIDs;
}

QList<QUuid> duplicateDrop(const QSet<QUuid>& ids, double deltaSeconds, int videoTrackDelta,
                           int audioTrackDelta, DropMode mode, ProjectStore& store,
                           PackOptions pack) {
  const ProjectState& state = store.state();
  const QSet<QUuid> group = workingSet(ids, state);

  QList<VideoClip> videos;
  QList<AudioClip> sounds;
  QList<MotionClip> motions;
  const IdSetFilter inGroup(group);
  for (const VideoClip& c : state.clips)
    if (inGroup.contains(c.id)) videos.append(c);
  for (const AudioClip& a : state.audio)
    if (inGroup.contains(a.id)) sounds.append(a);
  for (const MotionClip& m : state.motions)
    if (inGroup.contains(m.id)) motions.append(m);
  if (videos.isEmpty() && sounds.isEmpty() && motions.isEmpty()) return {};
  if (!std::isfinite(deltaSeconds)) return {};

  QList<QUuid> newIDs;
  store.mutate([&](ProjectState& s) {
    LinkRemap remap;
    for (VideoClip c : videos) {
      c.id = QUuid::createUuid();
      c.linkID = remap(c.linkID);
      s.clips.append(c);
      newIDs.append(c.id);
    }
    for (AudioClip a : sounds) {
      a.id = QUuid::createUuid();
      a.linkID = remap(a.linkID);
      s.audio.append(a);
      newIDs.append(a.id);
    }
    for (MotionClip m : motions) {
      m.id = QUuid::createUuid();
      s.motions.append(m);
      newIDs.append(m.id);
    }
    const QSet<QUuid> copies(newIDs.cbegin(), newIDs.cend());
    applyDrop(copies, deltaSeconds, videoTrackDelta, audioTrackDelta, mode, s, pack);
  });
  return newIDs;
}

}  // namespace EditorOps
