// Trims of one edge of a clip, sound or motion clip, and the roll of a cut.

#include "Engine/Edit/EditorOpsInternal.h"

#include <cmath>
#include <limits>

namespace EditorOps {

namespace {

// Earliest start among neighbours at or after `end`, if any.
std::optional<double> nextStart(const QList<Span>& neighbours, double end) {
  std::optional<double> next;
  for (const Span& n : neighbours) {
    if (n.start >= end - kTouch && (!next || n.start < *next)) next = n.start;
  }
  return next;
}

// Latest end among neighbours at or before `start`, if any.
std::optional<double> previousEnd(const QList<Span>& neighbours, double start) {
  std::optional<double> prev;
  for (const Span& n : neighbours) {
    if (n.end <= start + kTouch && (!prev || n.end > *prev)) prev = n.end;
  }
  return prev;
}

// The clip's linked sound when it follows a trim: same media, unlocked track.
int followingSoundIndex(const ProjectState& state, const VideoClip& clip) {
  const int j = linkedSoundIndex(state, clip);
  if (j < 0) return -1;
  const AudioClip& sound = state.audio.at(j);
  if (sound.sourceURL != clip.sourceURL || state.lockedAudioTracks.contains(sound.track)) return -1;
  return j;
}

// Earliest allowed move of a leading edge: not before 0, not into the item before.
double earliestLeadingMove(const QList<Span>& neighbours, double start) {
  const std::optional<double> prev = previousEnd(neighbours, start);
  return prev ? std::max(-start, *prev - start) : -start;
}

// nextStart and previousEnd over the spans occupiedSpans(state, track,
// excluding) gives, read straight from the clips and motion clips.
struct Around {
  std::optional<double> next;  // earliest start at or after `end`
  std::optional<double> prev;  // latest end at or before `start`
};
Around occupiedAround(const ProjectState& state, qint64 track, const QUuid& excluding, double start,
                      double end) {
  Around out;
  const auto visit = [&](double s, double e) {
    if (s >= end - kTouch && (!out.next || s < *out.next)) out.next = s;
    if (e <= start + kTouch && (!out.prev || e > *out.prev)) out.prev = e;
  };
  for (const VideoClip& c : state.clips)
    if (c.track == track && c.id != excluding) visit(c.timelineStart, c.timelineEnd());
  for (const MotionClip& m : state.motions)
    if (m.track == track && m.id != excluding) visit(m.timelineStart, m.timelineEnd());
  return out;
}

}  // namespace

double applyTrim(const QUuid& clipID, TrimEdge edge, double deltaSeconds,
                 std::optional<double> sourceLength, ProjectState& state) {
  const int i = clipIndex(state, clipID);
  if (i < 0) return 0;
  const VideoClip clip = state.clips.at(i);
  const double speed = clip.playRate();
  const double src = deltaSeconds * speed;
  const Around around =
      occupiedAround(state, clip.track, clip.id, clip.timelineStart, clip.timelineEnd());
  const int j = followingSoundIndex(state, clip);

  if (edge == TrimEdge::trailing) {
    double n = clip.sourceDuration + src;
    if (sourceLength) n = std::min(n, *sourceLength - clip.sourceStart);
    if (const auto next = around.next) {
      n = std::min(n, (*next - clip.timelineStart) * speed);
    }
    n = std::max(n, kShortestSource);
    const double d = n - clip.sourceDuration;
    state.clips[i].sourceDuration = n;
    if (j >= 0) {
      AudioClip& sound = state.audio[j];
      sound.sourceDuration = std::max(sound.sourceDuration + d, kShortestSource);
      sound.sourceStart = std::max(sound.sourceStart, 0.0);
      sound.timelineStart = std::max(sound.timelineStart, 0.0);
    }
    return d / speed;
  }

  double s = std::max(src, -clip.sourceStart);
  s = std::min(s, clip.sourceDuration - kShortestSource);
  const double earliest = around.prev
                              ? std::max(-clip.timelineStart, *around.prev - clip.timelineStart)
                              : -clip.timelineStart;
  if (s / speed < earliest) s = earliest * speed;
  VideoClip& trimmed = state.clips[i];
  trimmed.sourceStart += s;
  trimmed.sourceDuration -= s;
  trimmed.timelineStart += s / speed;
  if (j >= 0) {
    AudioClip& sound = state.audio[j];
    sound.sourceStart = std::max(sound.sourceStart + s, 0.0);
    sound.sourceDuration = std::max(sound.sourceDuration - s, kShortestSource);
    sound.timelineStart = std::max(sound.timelineStart + s / speed, 0.0);
  }
  return s / speed;
}

double applyAudioTrim(const QUuid& itemID, TrimEdge edge, double deltaSeconds,
                      std::optional<double> sourceLength, ProjectState& state) {
  const int i = audioIndex(state, itemID);
  if (i < 0) return 0;
  const AudioClip sound = state.audio.at(i);
  const QList<Span> neighbours = audioSpans(state, sound.track, sound.id);
  if (edge == TrimEdge::trailing) {
    double n = sound.sourceDuration + deltaSeconds;
    if (sourceLength) n = std::min(n, *sourceLength - sound.sourceStart);
    if (const auto next = nextStart(neighbours, sound.timelineEnd())) {
      n = std::min(n, *next - sound.timelineStart);
    }
    n = std::max(n, kShortestSource);
    state.audio[i].sourceDuration = n;
    return n - sound.sourceDuration;
  }
  double h = std::max(deltaSeconds, -sound.sourceStart);
  h = std::min(sound.sourceDuration - kShortestSource, h);
  h = std::max(h, earliestLeadingMove(neighbours, sound.timelineStart));
  AudioClip& trimmed = state.audio[i];
  trimmed.sourceStart += h;
  trimmed.timelineStart += h;
  trimmed.sourceDuration -= h;
  return h;
}

double applyMotionResize(const QUuid& id, TrimEdge edge, double deltaSeconds, ProjectState& state) {
  constexpr double kShortest = 0.5;
  constexpr double kLongest = 60;
  const int i = motionIndex(state, id);
  if (i < 0) return 0;
  const MotionClip motion = state.motions.at(i);
  const double dur = motion.spec.durationSeconds;
  const double counted = std::max(dur, kShortestMotion);
  const QList<Span> neighbours = occupiedSpans(state, motion.track, motion.id);

  if (edge == TrimEdge::trailing) {
    const auto next = nextStart(neighbours, motion.timelineStart + counted);
    const double room = std::min(next ? *next - motion.timelineStart : kLongest, kLongest);
    if (room < kShortest) return 0;
    const double newDur = std::min(std::max(counted + deltaSeconds, kShortest), room);
    const double change = newDur - counted;
    if (change == 0) return 0;
    state.motions[i].spec.durationSeconds = newDur;
    return change;
  }

  if (!(dur > kShortest)) return 0;
  const double latest = dur - kShortest;
  const double earliest = earliestLeadingMove(neighbours, motion.timelineStart);
  if (latest < earliest) return 0;
  const double g = std::min(std::max(earliest, deltaSeconds), latest);
  if (g == 0) return 0;
  MotionClip& resized = state.motions[i];
  resized.timelineStart += g;
  resized.spec.durationSeconds = dur - g;
  resized.spec.shiftClock(g);
  return g;
}

void trimMotionHead(const QUuid& id, double to, ProjectState& state) {
  const int i = motionIndex(state, id);
  if (i < 0) return;
  const double x = to - state.motions.at(i).timelineStart;
  if (!(x > 0)) return;
  MotionClip& motion = state.motions[i];
  motion.timelineStart += x;
  motion.spec.durationSeconds = std::max(motion.spec.durationSeconds - x, kMotionEdgeGuard);
  motion.spec.shiftClock(x);
}

bool rollCut(const QUuid& outgoingID, double delta, ProjectState& state,
             const QHash<QUrl, double>& sourceLimits) {
  constexpr double kSmallestRoll = 0.001;
  constexpr double kShortestRolled = 0.15;
  constexpr double kSlack = 0.001;
  if (!(std::abs(delta) > kSmallestRoll)) return false;
  const int o = clipIndex(state, outgoingID);
  if (o < 0) return false;
  const VideoClip out = state.clips.at(o);
  const double cut = out.timelineEnd();
  int in = -1;
  for (int k = 0; k < state.clips.size(); ++k) {
    const VideoClip& c = state.clips.at(k);
    if (k != o && c.track == out.track && TimeTolerance::meetAtCut(c.timelineStart, cut)) {
      in = k;
      break;
    }
  }
  if (in < 0) return false;
  const VideoClip incoming = state.clips.at(in);
  const double so = out.playRate() * delta;
  const double si = incoming.playRate() * delta;

  if (delta > 0) {
    const auto limit = sourceLimits.constFind(out.sourceURL);
    if (limit != sourceLimits.constEnd() &&
        !(out.sourceStart + out.sourceDuration + so <= *limit + kSlack)) {
      return false;
    }
    if (!(incoming.sourceDuration - si >= kShortestRolled)) return false;
  } else {
    if (!(out.sourceDuration + so >= kShortestRolled)) return false;
    if (!(incoming.sourceStart + si >= -kSlack)) return false;
  }

  state.clips[o].sourceDuration += so;
  VideoClip& rolled = state.clips[in];
  rolled.sourceStart = std::max(rolled.sourceStart + si, 0.0);
  rolled.sourceDuration -= si;
  rolled.timelineStart += delta;

  if (const int j = linkedSoundIndex(state, out); j >= 0) {
    if (state.audio.at(j).sourceDuration + delta >= kShortestRolled) {
      state.audio[j].sourceDuration += delta;
    }
  }
  if (const int j = linkedSoundIndex(state, incoming); j >= 0) {
    const AudioClip& sound = state.audio.at(j);
    if (sound.sourceStart + delta >= -kSlack && sound.sourceDuration - delta >= kShortestRolled) {
      AudioClip& moved = state.audio[j];
      moved.sourceStart = std::max(moved.sourceStart + delta, 0.0);
      moved.sourceDuration -= delta;
      moved.timelineStart += delta;
    }
  }
  return true;
}

}  // namespace EditorOps
