#pragma once
// The one rule by which a library file becomes timeline clips, for a click
// in the library (at the playhead) and for a drop on the lanes (at a track
// and time). It picks the source range, the start and the track, refuses
// locked tracks, moves a drop out of occupied time, builds a muted video
// clip and, on V1 only, a linked audio clip carrying its sound, and writes
// both in one mutate (one undo step).
//
//   target            start                          notice
//   playhead, free    the playhead time              none
//   playhead, taken   the end of the picture         "Playhead spot is taken; added at the end
//   (M:SS:FF)" V1 locked         nothing is written             "V1 is locked" spot, locked nothing
//   is written             "V<n> is locked" spot              the nearest start that leaves  "Moved
//   to the nearest gap on V<n>" when
//                     no overlap on the track        more than 0.05 s from the asked time
//
// A refused placement (a locked track) still answers an outcome, whose
// clipID is a fresh id naming no clip and whose `refused` is set, so
// callers keep the user's selection.
//
// Thread contract: main thread; the test and the write happen in one
// synchronous run, so no other edit comes between them.

#include "Engine/Library/LibraryHit.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Project/DocumentQueries.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class ProjectStore;

namespace LibraryPlacement {

// Shortest clip a placement makes, seconds.
inline constexpr double kMinimumLength = 0.5;
// A spot placement this near the asked time needs no notice, seconds.
inline constexpr double kNoticeTolerance = 0.05;
// Clips touching or overlapping by less than this leave a stretch free.
inline constexpr double kTouch = 0.001;
// The highest video track a spot reaches (V8).
inline constexpr int kLastTrack = 7;

struct Where {
  enum class Form { playhead, spot };
  Form form = Form::playhead;
  double time = 0;  // playhead: the playhead time the caller read; spot: the asked time
  int track = 0;    // spot only

  static Where playhead(double playheadTime) { return {Form::playhead, playheadTime, 0}; }
  static Where spot(double time, int track) { return {Form::spot, time, track}; }
};

struct Outcome {
  QUuid clipID;  // the new video clip, or a fresh id naming no clip when refused
  std::optional<QString> notice;
  bool refused = false;  // a locked track: nothing was written
  bool operator==(const Outcome&) const = default;
};

// Places `asset` (already in the library). Nothing when it is not placeable
// (no picture, or a still image); then nothing is written.
std::optional<Outcome> place(const MediaAsset& asset, const std::optional<LibraryHit::Span>& span,
                             const Where& where, ProjectStore& store);

// Lays a still image (already in the library) at a spot as the import
// lays one: a video clip of its one picture, MediaImport::kDefaultStillSeconds
// long, on the spot's track (clamped to V1…V8), moved out of occupied time
// as a movie is, in one mutate. A locked track refuses as place() does.
// Nothing for an asset that is not a still.
std::optional<Outcome> placeStill(const MediaAsset& asset, const Where& where, ProjectStore& store);

// Whether [start, start + duration] on the video track is unlocked and free
// of video and motion clips (touching, or within kTouch, counts as free).
bool isFree(int track, double start, double duration, const ProjectState& state);

// The latest end of any video or motion clip on any track; 0 with none.
double endOfPicture(const ProjectState& state);

// "V1" for track 0.
QString trackName(int track);

}  // namespace LibraryPlacement
