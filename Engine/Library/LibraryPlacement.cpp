#include "Engine/Library/LibraryPlacement.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Model/Timecode.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <cmath>

namespace LibraryPlacement {

namespace {

using DocumentQueries::Span;

bool overlaps(double start, double duration, const Span& span) {
  return span.end > start + kTouch && span.start < start + duration - kTouch;
}

struct Range {
  double start = 0;
  double length = 0;
};

Range sourceRange(const MediaAsset& asset, const std::optional<LibraryHit::Span>& span) {
  Range r;
  if (span) {
    r.start = span->lower;
    r.length = std::min(span->upper - span->lower, asset.duration - span->lower);
  } else {
    r.length = asset.duration;
  }
  if (!(r.length >= kMinimumLength)) r.length = kMinimumLength;  // NaN too
  return r;
}

Outcome refusal(int track) {
  return {QUuid::createUuid(), QStringLiteral("%1 is locked").arg(trackName(track)), true};
}

// A spot's start on its track: the nearest one that leaves no overlap, with
// the moved notice when it is more than kNoticeTolerance from the asked time.
double spotStart(const Where& where, int track, double length, const ProjectState& state,
                 std::optional<QString>& notice) {
  const double asked = std::isfinite(where.time) ? std::max(where.time, 0.0) : 0.0;
  const double start =
      EditorOps::nearestFreeStart(asked, length, DocumentQueries::occupiedSpans(state, track));
  if (std::abs(start - asked) > kNoticeTolerance)
    notice = QStringLiteral("Moved to the nearest gap on %1").arg(trackName(track));
  return start;
}

}  // namespace

QString trackName(int track) { return QStringLiteral("V%1").arg(track + 1); }

bool isFree(int track, double start, double duration, const ProjectState& state) {
  if (state.lockedVideoTracks.contains(track)) return false;
  for (const Span& s : DocumentQueries::occupiedSpans(state, track))
    if (overlaps(start, duration, s)) return false;
  return true;
}

double endOfPicture(const ProjectState& state) {
  double end = 0;
  for (const VideoClip& c : state.clips) end = std::max(end, c.timelineEnd());
  for (const MotionClip& m : state.motions) end = std::max(end, m.timelineEnd());
  return end;
}

std::optional<Outcome> place(const MediaAsset& asset, const std::optional<LibraryHit::Span>& span,
                             const Where& where, ProjectStore& store) {
  if (!asset.hasVideo || asset.isImage) return std::nullopt;
  const ProjectState& state = store.state();
  const Range range = sourceRange(asset, span);

  int track = 0;
  double start = 0;
  std::optional<QString> notice;
  if (where.form == Where::Form::playhead) {
    // A locked V1 refuses: the end of the picture is on V1 too.
    if (state.lockedVideoTracks.contains(0)) return refusal(0);
    const double t = std::isfinite(where.time) ? std::max(where.time, 0.0) : 0.0;
    if (isFree(0, t, range.length, state)) {
      start = t;
    } else {
      start = endOfPicture(state);
      notice = QStringLiteral("Playhead spot is taken; added at the end (%1)")
                   .arg(Timecode::format(start, 30));
    }
  } else {
    track = std::clamp(where.track, 0, kLastTrack);
    if (state.lockedVideoTracks.contains(track)) return refusal(track);
    start = spotStart(where, track, range.length, state, notice);
  }

  VideoClip clip;
  clip.name = asset.name;
  clip.sourceURL = asset.url;
  clip.sourceStart = range.start;
  clip.sourceDuration = range.length;
  clip.timelineStart = start;
  clip.track = track;
  clip.isMuted = true;

  std::optional<AudioClip> sound;
  if (track == 0 && asset.hasAudio) {
    const QUuid link = QUuid::createUuid();
    clip.linkID = link;
    AudioClip a;
    a.name = clip.name;
    a.sourceURL = clip.sourceURL;
    a.sourceStart = clip.sourceStart;
    a.sourceDuration = clip.sourceDuration;
    a.timelineStart = start;
    a.track = EditorOps::freeAudioTrack(start, range.length, 0, state);
    a.linkID = link;
    sound = a;
  }

  store.mutate([&](ProjectState& s) {
    if (clip.track >= s.videoTrackCount) s.videoTrackCount = clip.track + 1;
    s.clips.append(clip);
    if (sound) {
      if (sound->track >= s.audioTrackCount) s.audioTrackCount = sound->track + 1;
      s.audio.append(*sound);
    }
  });
  return Outcome{clip.id, notice, false};
}

std::optional<Outcome> placeStill(const MediaAsset& asset, const Where& where,
                                  ProjectStore& store) {
  if (!asset.isImage) return std::nullopt;
  const ProjectState& state = store.state();
  const int track = std::clamp(where.track, 0, kLastTrack);
  if (state.lockedVideoTracks.contains(track)) return refusal(track);

  // A video clip of its one picture, as an imported still is laid.
  VideoClip clip;
  clip.name = asset.name;
  clip.sourceURL = asset.url;
  clip.sourceStart = 0;
  clip.sourceDuration = MediaImport::kDefaultStillSeconds;
  clip.track = track;
  std::optional<QString> notice;
  clip.timelineStart = spotStart(where, track, clip.sourceDuration, state, notice);

  store.mutate([&](ProjectState& s) {
    if (clip.track >= s.videoTrackCount) s.videoTrackCount = clip.track + 1;
    s.clips.append(clip);
  });
  return Outcome{clip.id, notice, false};
}

}  // namespace LibraryPlacement
