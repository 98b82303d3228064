// Ripple: moving everything after a time on every unlocked track, and the
// ripple trim.

#include "Engine/Edit/EditorOpsInternal.h"

#include <QHash>

#include <utility>
#include <vector>

namespace EditorOps {

namespace {

// The spans of each track that holds any, in the order the items were
// given; a track's list is found through the last one asked for, then a
// short scan, then (past a few tracks) a hash.
class SpansByTrack {
 public:
  QList<Span>& of(qint64 track) {
    if (last_ < tracks_.size() && tracks_[last_].first == track) return tracks_[last_].second;
    last_ = find(track);
    if (last_ == tracks_.size()) {
      tracks_.push_back({track, {}});
      if (tracks_.size() > kFewTracks) {
        if (positions_.isEmpty()) {
          for (size_t i = 0; i < tracks_.size(); ++i) positions_.insert(tracks_[i].first, i);
        } else {
          positions_.insert(track, last_);
        }
      }
    }
    return tracks_[last_].second;
  }
  const std::vector<std::pair<qint64, QList<Span>>>& tracks() const { return tracks_; }

 private:
  static constexpr size_t kFewTracks = 16;
  size_t find(qint64 track) const {
    if (tracks_.size() > kFewTracks) return positions_.value(track, tracks_.size());
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (tracks_[i].first == track) return i;
    return tracks_.size();
  }

  std::vector<std::pair<qint64, QList<Span>>> tracks_;
  QHash<qint64, size_t> positions_;  // every track's position, past a few tracks
  size_t last_ = 0;
};

}  // namespace

double clampRipple(double distance, double boundary, const QList<Span>& spans) {
  const double b = boundary - kTouch;
  std::optional<double> first;
  for (const Span& s : spans) {
    if (s.start >= b && (!first || s.start < *first)) first = s.start;
  }
  if (!first) return distance;
  std::optional<double> prevEnd;
  for (const Span& s : spans) {
    if (s.start < b && s.end <= *first + kTouch && (!prevEnd || s.end > *prevEnd)) prevEnd = s.end;
  }
  const double room = prevEnd ? *first - *prevEnd : *first;
  if (room >= 0) return std::max(distance, -room);
  return distance <= 0 ? 0 : distance;
}

double ripple(double after, double by, const QSet<QUuid>& excluding, ProjectState& state) {
  if (by == 0) return 0;
  const ProjectState& view = state;
  if (by < 0) {
    // Only tracks that hold items can hold the ripple back; visiting just
    // those keeps a damaged, huge track count from stalling the edit. The
    // spans of each track (occupiedSpans / audioSpans) come from one pass;
    // the clamp takes the tightest track whatever their order.
    SpansByTrack video;
    for (const VideoClip& c : view.clips)
      video.of(c.track).append({c.timelineStart, c.timelineEnd()});
    for (const MotionClip& m : view.motions)
      video.of(m.track).append({m.timelineStart, m.timelineEnd()});
    SpansByTrack audio;
    for (const AudioClip& a : view.audio)
      audio.of(a.track).append({a.timelineStart, a.timelineEnd()});
    for (const auto& [t, spans] : video.tracks()) {
      if (!view.lockedVideoTracks.contains(t)) by = clampRipple(by, after, spans);
    }
    for (const auto& [t, spans] : audio.tracks()) {
      if (!view.lockedAudioTracks.contains(t)) by = clampRipple(by, after, spans);
    }
    if (!(by < 0)) return 0;
  }
  const double from = after - kTouch;
  const IdSetFilter excluded(excluding);
  for (int i = 0; i < view.clips.size(); ++i) {
    const VideoClip& c = view.clips.at(i);
    if (c.timelineStart >= from && !view.lockedVideoTracks.contains(c.track) &&
        !excluded.contains(c.id)) {
      state.clips[i].timelineStart += by;
    }
  }
  for (int i = 0; i < view.audio.size(); ++i) {
    const AudioClip& a = view.audio.at(i);
    if (a.timelineStart >= from && !view.lockedAudioTracks.contains(a.track) &&
        !excluded.contains(a.id)) {
      state.audio[i].timelineStart += by;
    }
  }
  for (int i = 0; i < view.motions.size(); ++i) {
    const MotionClip& m = view.motions.at(i);
    if (m.timelineStart >= from && !view.lockedVideoTracks.contains(m.track) &&
        !excluded.contains(m.id)) {
      state.motions[i].timelineStart += by;
    }
  }
  for (int i = 0; i < view.texts.size(); ++i) {
    if (view.texts.at(i).start >= from) {
      state.texts[i].start = std::max(view.texts.at(i).start + by, 0.0);
    }
  }
  for (int i = 0; i < view.transitions.size(); ++i) {
    const Transition& t = view.transitions.at(i);
    if (t.time >= from && !view.lockedVideoTracks.contains(t.track)) {
      state.transitions[i].time += by;
    }
  }
  for (int i = 0; i < view.markers.size(); ++i) {
    if (view.markers.at(i).time >= from) {
      state.markers[i].time = std::max(view.markers.at(i).time + by, 0.0);
    }
  }
  if (state.inPoint && *state.inPoint >= from) state.inPoint = std::max(*state.inPoint + by, 0.0);
  if (state.outPoint && *state.outPoint >= from)
    state.outPoint = std::max(*state.outPoint + by, 0.0);
  return by;
}

namespace {

// The trim step of a ripple trim, applied to `state`.
struct TrimStep {
  double lengthChange = 0;  // of the clip on the timeline (negative = shorter)
  double rippleFrom = 0;    // later items from this time on follow
  double reported = 0;      // the distance the caller is told
};

TrimStep trimForRipple(const QUuid& clipID, TrimEdge edge, double deltaSeconds,
                       std::optional<double> sourceLength, ProjectState& state) {
  const int i = clipIndex(state, clipID);
  const VideoClip clip = state.clips.at(i);
  const double oldEnd = clip.timelineEnd();
  if (edge == TrimEdge::trailing) {
    const double d = applyTrim(clipID, edge, deltaSeconds, sourceLength, state);
    return {d, oldEnd + kTouch, d};
  }
  // Leading: the start stays and the cut-away time closes behind the clip.
  const double rate = playRate(clip);
  const double c = std::min(clip.sourceDuration - kShortestSource,
                            std::max(deltaSeconds * rate, -clip.sourceStart));
  VideoClip& trimmed = state.clips[i];
  trimmed.sourceStart += c;
  trimmed.sourceDuration -= c;
  if (const int j = linkedSoundIndex(state, clip); j >= 0) {
    const AudioClip& sound = state.audio.at(j);
    if (sound.sourceURL == clip.sourceURL && !state.lockedAudioTracks.contains(sound.track)) {
      AudioClip& follows = state.audio[j];
      follows.sourceStart = std::max(follows.sourceStart + c, 0.0);
      follows.sourceDuration = std::max(follows.sourceDuration - c, kShortestSource);
      follows.timelineStart = std::max(follows.timelineStart, 0.0);
    }
  }
  return {-c / rate, oldEnd - kTouch, c / rate};
}

}  // namespace

double applyRippleTrim(const QUuid& clipID, TrimEdge edge, double deltaSeconds,
                       std::optional<double> sourceLength, ProjectState& state) {
  if (clipIndex(state, clipID) < 0) return 0;
  ProjectState attempt = state;
  const TrimStep step = trimForRipple(clipID, edge, deltaSeconds, sourceLength, attempt);
  const double applied = ripple(step.rippleFrom, step.lengthChange, {}, attempt);
  if (applied == step.lengthChange) {
    state = attempt;
    return step.reported;
  }
  // Another track held the ripple back: shorten the trim to the distance the
  // later items can actually move, so the clip and what follows stay butted.
  if (applied == 0) return 0;
  const double reduced = edge == TrimEdge::trailing ? applied : -applied;
  const TrimStep retry = trimForRipple(clipID, edge, reduced, sourceLength, state);
  ripple(retry.rippleFrom, retry.lengthChange, {}, state);
  return retry.reported;
}

}  // namespace EditorOps
