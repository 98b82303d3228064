// Ripple: moving everything after a time on every unlocked track, and the
// ripple trim.

#include "Engine/Edit/EditorOpsInternal.h"

#include <QHash>

#include <array>
#include <optional>
#include <vector>

namespace EditorOps {

namespace {

// What clampRipple reads of each track's spans, gathered in one pass over
// the items instead of from a list of spans per track: the earliest start
// at or after the boundary, and the ends of the items that start before
// it, kept in a plain array per track; the latest of those ends that does
// not reach past that start is then read from the arrays, not from the
// records again. Tracks that hold no item are never present.
class RippleRoom {
 public:
  explicit RippleRoom(double boundary) : b_(boundary - kTouch) {}

  void see(qint64 track, double start, double end) {
    Track& t = at(track);
    if (start >= b_) {
      if (!t.first || start < *t.first) t.first = start;
    } else if (start < b_) {
      t.endsBefore.push_back(end);
    }
  }
  // clampRipple over each present track that `locked` does not hold.
  double clamp(double distance, const QSet<qint64>& locked) const {
    const auto apply = [&](qint64 track, const Track& t) {
      if (!t.present || !t.first || locked.contains(track)) return;
      std::optional<double> prevEnd;
      for (const double end : t.endsBefore)
        if (end <= *t.first + kTouch && (!prevEnd || end > *prevEnd)) prevEnd = end;
      const double room = prevEnd ? *t.first - *prevEnd : *t.first;
      if (room >= 0)
        distance = std::max(distance, -room);
      else
        distance = distance <= 0 ? 0 : distance;
    };
    for (size_t i = 0; i < small_.size(); ++i) apply(qint64(i), small_[i]);
    for (auto it = others_.cbegin(); it != others_.cend(); ++it) apply(it.key(), it.value());
    return distance;
  }

 private:
  struct Track {
    bool present = false;
    std::optional<double> first;
    std::vector<double> endsBefore;  // items starting before the boundary, in order
  };
  Track& at(qint64 track) {
    Track& t = track >= 0 && track < qint64(small_.size()) ? small_[size_t(track)] : others_[track];
    t.present = true;
    return t;
  }

  double b_;
  std::array<Track, 16> small_{};  // tracks 0...15
  QHash<qint64, Track> others_;    // any other track (a damaged document)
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
    // those keeps a damaged, huge track count from stalling the edit. Each
    // track's clampRipple (over occupiedSpans / audioSpans) is read from one
    // pass over the items; the clamp takes the tightest track whatever the
    // order they are visited in.
    const auto seeAll = [](const auto& list, RippleRoom& room) {
      for (qsizetype i = 0; i < list.size(); ++i) {
        list.prefetch(i + 8);
        const auto& item = list.at(i);
        room.see(item.track, item.timelineStart, item.timelineEnd());
      }
    };
    RippleRoom video(after);
    seeAll(view.clips, video);
    seeAll(view.motions, video);
    RippleRoom audio(after);
    seeAll(view.audio, audio);
    by = video.clamp(by, view.lockedVideoTracks);
    by = audio.clamp(by, view.lockedAudioTracks);
    if (!(by < 0)) return 0;
  }
  const double from = after - kTouch;
  const IdSetFilter excluded(excluding);
  // One pass per list: the records that follow are copied (the undo
  // snapshot keeps the originals), the others stay shared.
  const QSet<qint64>& lockedVideo = view.lockedVideoTracks;
  const QSet<qint64>& lockedAudio = view.lockedAudioTracks;
  const auto follows = [&](const auto& item, const QSet<qint64>& locked) {
    return item.timelineStart >= from && !locked.contains(item.track) &&
           !excluded.contains(item.id);
  };
  const auto shift = [by](auto& item) { item.timelineStart += by; };
  state.clips.rewriteIf([&](const VideoClip& c) { return follows(c, lockedVideo); }, shift);
  state.audio.rewriteIf([&](const AudioClip& a) { return follows(a, lockedAudio); }, shift);
  state.motions.rewriteIf([&](const MotionClip& m) { return follows(m, lockedVideo); }, shift);
  // Legacy text overlays: every load turns them into motion clips
  // (migrateLegacyTexts), so only a state made in memory still holds any.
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
  state.markers.rewriteIf([&](const Marker& m) { return m.time >= from; },
                          [by](Marker& m) { m.time = std::max(m.time + by, 0.0); });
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
  const double rate = clip.playRate();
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
  // A clip on a locked track stays as it is: the ripple leaves that track's
  // later items where they are, so a lengthened head would run over them.
  const int i = clipIndex(state, clipID);
  if (i < 0 || state.lockedVideoTracks.contains(state.clips.at(i).track)) return 0;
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
