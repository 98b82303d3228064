#pragma once
// An editable arrangement of media: tracks of segments, each segment mapping
// a span of composition time to a span of one asset track (or to nothing,
// an empty segment). What the player, the audio renderer and the exporter
// read.
//
// Invariants of a track: its segments are contiguous from time 0 (gaps are
// empty segments) and in time order; every target and source duration is
// positive. All times are exact rationals; callers hand in times on the
// 600 grid.
//
// Insert semantics: inserting at T inside existing content splits the
// segment at T and shifts everything after T later by the inserted
// duration; inserting past the end pads with an empty segment. A source
// range that runs past the end of its file is accepted as given: the tail
// yields no picture and silence. A still image's one-picture track
// (MediaAsset::videoTrack) has no end: any source range of it shows the
// picture throughout.
//
// Thread contract: a Composition is built by one flow of control (the
// build); once handed on it is only read, from any thread, through a
// shared_ptr to const.

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaResult.h"
#include "Platform/Media/MediaTime.h"

#include <QList>

#include <memory>
#include <optional>

struct CompositionSegment {
  MediaTimeRange target;  // composition time
  bool empty = true;
  MediaAssetPtr asset;  // null for an empty segment
  AssetTrack sourceTrack;
  MediaTimeRange source;  // in the asset's time

  // The source time shown at composition time `t` (inside `target`):
  // S + (t − T)·d/dur, in seconds.
  double sourceSecondsAt(double t) const;
};

class CompositionTrack {
 public:
  CompositionTrack(int32_t id, MediaType type) : id_(id), type_(type) {}

  int32_t trackID() const { return id_; }
  MediaType mediaType() const { return type_; }
  const QList<CompositionSegment>& segments() const { return segments_; }
  // End of the last segment; zero when empty.
  MediaTime endTime() const;

  // Fails (leaving the track unchanged) when the range is invalid or empty,
  // `at` is not numeric or negative, or the source track cannot be read
  // (the asset failed to load, has no such stream, or its type differs).
  // Blocking: loads the asset when it was not loaded yet.
  MediaResult<bool> insertTimeRange(const MediaTimeRange& source, const MediaAssetPtr& asset,
                                    const AssetTrack& sourceTrack, const MediaTime& at);
  // An empty span of `duration` at `at`, with the same shifting rules.
  void insertEmptyTimeRange(const MediaTimeRange& range);
  // Makes the content of `range` last `toDuration`, each segment in it
  // scaled by the same factor; later segments move by the difference. The
  // range is cut at its edges first. Returns false (and changes nothing)
  // for an invalid or empty range or a duration that is not positive.
  bool scaleTimeRange(const MediaTimeRange& range, const MediaTime& toDuration);

  // The non-empty segment playing at `t`, if any.
  const CompositionSegment* segmentAt(const MediaTime& t) const;

 private:
  void splitAt(const MediaTime& t);  // no-op at a segment edge or past the end
  void relayout();                   // restacks targets from 0

  int32_t id_;
  MediaType type_;
  QList<CompositionSegment> segments_;
};

using CompositionTrackPtr = std::shared_ptr<CompositionTrack>;

class Composition {
 public:
  // A new track with a fresh id (1, 2, …; never reused in this composition).
  // Never fails here; the optional mirrors the platform contract.
  CompositionTrackPtr addTrack(MediaType type);
  void removeTrack(const CompositionTrackPtr& track);
  CompositionTrackPtr track(int32_t id) const;
  const QList<CompositionTrackPtr>& tracks() const { return tracks_; }
  QList<CompositionTrackPtr> tracks(MediaType type) const;
  // The largest end over all tracks.
  MediaTime duration() const;

 private:
  QList<CompositionTrackPtr> tracks_;
  int32_t nextID_ = 1;
};

using CompositionPtr = std::shared_ptr<Composition>;
