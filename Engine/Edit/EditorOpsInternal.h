#pragma once
// Shared helpers and the edit operations' private steps. Not for callers
// outside Engine/Edit.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/TimeTolerance.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace EditorOps {

// Tolerances and limits (seconds unless noted).
inline constexpr double kTouch = 0.000001;        // touching, at-or-after, span joining
inline constexpr double kSmallestShift = 0.0005;  // packing
inline constexpr double kCutTolerance = TimeTolerance::cut;
inline constexpr double kEdgeGuard = 0.05;         // cuts of video and audio; marker toggle
inline constexpr double kShortestSource = 0.1;     // trims and clearing
inline constexpr double kShortestMotion = 0.2;     // counted length of a motion clip
inline constexpr double kMotionEdgeGuard = 0.25;   // motion cuts and head cuts
inline constexpr double kOverwriteIgnore = 0.005;  // spans and overlaps overwrite ignores
inline constexpr qint64 kLastTrack = 7;

struct TrackRange {
  qint64 min = INT_MAX;  // INT_MAX / INT_MIN when the range has no member
  qint64 max = INT_MIN;
  bool isEmpty() const { return min > max; }
  void include(qint64 track) {
    min = std::min(min, track);
    max = std::max(max, track);
  }
};

// Result of limiting a multi-item drag.
struct GroupClamp {
  QSet<QUuid> movable;  // the given ids that are not on locked tracks
  double delta = 0;     // allowed time shift
  qint64 vDelta = 0;    // allowed video track shift
  qint64 aDelta = 0;    // allowed audio track shift
  TrackRange vTracks;   // tracks of the movable video and motion clips
  TrackRange aTracks;   // tracks of the movable audio clips
};

// First index with the id in its array (front-to-back), or -1.
int clipIndex(const ProjectState& state, const QUuid& id);
int audioIndex(const ProjectState& state, const QUuid& id);
int motionIndex(const ProjectState& state, const QUuid& id);
// Whether any id names a video, audio or motion clip of the document.
bool namesAnyItem(const QSet<QUuid>& ids, const ProjectState& state);
// First audio clip carrying the clip's non-null link id, or -1.
int linkedSoundIndex(const ProjectState& state, const VideoClip& clip);
// First video clip carrying the sound's non-null link id, or -1.
int linkedPictureIndex(const ProjectState& state, const AudioClip& sound);

inline qint64 clampTrack(qint64 track) { return std::clamp<qint64>(track, 0, kLastTrack); }

// DocumentQueries::contains, inline: asked of every clip in some passes.
inline bool clipContains(const VideoClip& clip, double t) {
  return clip.timelineStart <= t && t < clip.timelineEnd();
}

// A copy of a record list to iterate while the original changes. It holds
// no share of the original's id index, so that the original's inserts and
// removals update that index in place instead of copying it.
template <class T>
RecordList<T> iterationCopy(const RecordList<T>& list) {
  RecordList<T> copy = list;
  copy.releaseIndex();
  return copy;
}

// Membership in a set of ids behind a bit filter, for loops that ask it of
// every item of the document: an id outside the set mostly costs one bit
// read instead of hashing. Holds a reference to `ids`.
class IdSetFilter {
 public:
  explicit IdSetFilter(const QSet<QUuid>& ids) : ids_(ids) {
    for (const QUuid& id : ids) bits_[bitOf(id) / 64] |= quint64(1) << (bitOf(id) % 64);
  }
  bool contains(const QUuid& id) const {
    const size_t bit = bitOf(id);
    return ((bits_[bit / 64] >> (bit % 64)) & 1) && ids_.contains(id);
  }

 private:
  static size_t bitOf(const QUuid& id) {
    const quint32 mixed = id.data1 ^ (quint32(id.data2) << 16 | id.data3) ^ quint32(id.data4[7]);
    return size_t((mixed * 2654435761u) >> 22);  // 10 bits
  }
  const QSet<QUuid>& ids_;
  std::array<quint64, 16> bits_{};
};

// Calls `visit(record)` for every record of `list` whose id is in `ids`, in
// document order: through the list's id index when it has one (a few
// lookups for a few ids), else by a pass behind a bit filter.
template <class T, class Visit>
void forEachWithId(const RecordList<T>& list, const QSet<QUuid>& ids, Visit visit) {
  if (const auto positions = list.positionsOfIds(ids)) {
    for (const qsizetype i : *positions) visit(list.at(i));
    return;
  }
  const IdSetFilter filter(ids);
  for (const T& item : list)
    if (filter.contains(item.id)) visit(item);
}

// Document queries the operations build on.
using DocumentQueries::isItemLocked;
using DocumentQueries::occupiedSpans;
using DocumentQueries::topClip;

// Spans of the audio clips on one audio track, in document order.
QList<Span> audioSpans(const ProjectState& state, qint64 track,
                       const std::optional<QUuid>& excluding = std::nullopt);

// The union of linkedIDs(id) over `ids`, with one pass over the document.
QSet<QUuid> linkedGroups(const QSet<QUuid>& ids, const ProjectState& state);
// Spans of one track to clear.
using TrackSpans = std::pair<qint64, QList<Span>>;
// The same as clearVideoRange on each track in turn, sharing the work.
void clearVideoRanges(const QList<TrackSpans>& perTrack, const QSet<QUuid>& excluding,
                      ProjectState& state);
// Clears link ids carried only by video clips or only by audio clips.
void dropDanglingLinks(ProjectState& state);
// Sorted by start, overlapping or touching (within 1e-6 s) spans joined.
QList<Span> mergedSpans(QList<Span> spans);
// Limits a group drag so that no item starts before 0 and no track leaves
// 0...7 (audio: at most one lane above the last). nullopt when every id is
// on a locked track or the set is empty.
std::optional<GroupClamp> clampGroupDelta(const QSet<QUuid>& ids, double deltaSeconds,
                                          int videoTrackDelta, int audioTrackDelta,
                                          const ProjectState& state);
// Lowers the track counts (not below 2) while the top track is empty.
void pruneEmptyTopTracks(ProjectState& state);
// The plain sound cut: right half unlinked, no lock or picture looked at.
void applySplitAudioPlain(const QUuid& id, double at, ProjectState& state);
// Cuts a motion clip at `at` when both halves keep at least 0.25 s; returns
// the right half's id. Locks are not tested.
std::optional<QUuid> applySplitMotion(const QUuid& id, double at, ProjectState& state);
// Moves a motion clip's start later to `to`, cutting its head (>= 0.25 s left).
void trimMotionHead(const QUuid& id, double to, ProjectState& state);
// Limits a leftward `distance` for the spans of one track.
double clampRipple(double distance, double boundary, const QList<Span>& spans);

}  // namespace EditorOps
