#pragma once
// Read-only answers about a document, computed afresh on every call from
// its current contents; lookups by id go through the lists' id indexes. Times are seconds on the
// document's timeline; an item occupies [timelineStart, end). Video clips and
// motion clips share the video track numbering; audio tracks are separate.
// A motion clip ends at MotionClip::timelineEnd (its length at least 0.2 s).
// Clip extents, primary grades and active effects are members of the clip
// records; the canvas size is canvasRatioRenderSize.

#include "Engine/Model/ProjectState.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace DocumentQueries {

struct Span {
  double start = 0;
  double end = 0;
  bool operator==(const Span&) const = default;
};

// value / timescale seconds.
struct FrameDuration {
  qint64 value = 0;
  qint32 timescale = 0;
  bool operator==(const FrameDuration&) const = default;
};

// timelineStart <= time < timelineEnd.
bool contains(const VideoClip& clip, double time);

// The items on one track, by timelineStart, equal starts in document order.
QList<VideoClip> clipsOnTrack(const ProjectState& state, qint64 track);
QList<AudioClip> audioOnTrack(const ProjectState& state, qint64 track);
QList<MotionClip> motionsOnTrack(const ProjectState& state, qint64 track);

// One span per video clip on video track `track`, then one per motion clip
// there, each in document order, skipping the excluded ids; not sorted, not
// merged.
QList<Span> occupiedSpans(const ProjectState& state, qint64 track,
                          const std::optional<QUuid>& excluding = std::nullopt);
QList<Span> occupiedSpans(const ProjectState& state, qint64 track, const QSet<QUuid>& excludingAny);

// The latest end on video track `track`, 0 when it holds nothing.
double endOfTrack(const ProjectState& state, qint64 track);

// The video clip showing at `time`: the highest track wins, then document
// order. Motion clips, disabled tracks and opacity play no part.
std::optional<VideoClip> topClip(const ProjectState& state, double time);

bool isLockedVideoTrack(const ProjectState& state, qint64 track);
bool isLockedAudioTrack(const ProjectState& state, qint64 track);
// Looks the id up among video clips, then audio clips, then motion clips; an
// unknown id is not locked. Amortised constant time (the id indexes).
bool isItemLocked(const ProjectState& state, const QUuid& id);

// The latest end of any video clip, audio clip, legacy text overlay or motion
// clip; 0 for an empty document.
double totalDuration(const ProjectState& state);

// 1 + the highest track in use, at least 1; the declared counts play no part.
qint64 usedVideoTrackCount(const ProjectState& state);
qint64 usedAudioTrackCount(const ProjectState& state);

// 1000 / round(frameRate × 1000), the rate limited to at most 120; a rate
// below 1 (or NaN) gives one second: the frame of FrameGrid::of(state).
FrameDuration frameDurationRational(const ProjectState& state);

}  // namespace DocumentQueries
