// Nudging the selection and extending the edit nearest the playhead.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"

#include <cmath>

namespace EditorOps {

namespace {

constexpr double kSmallestExtend = 0.001;

// Cuts `allowed` back to the free room beside `item` among `others`, in the
// direction of the nudge; time 0 bounds a move back.
double limitByRoom(double allowed, bool forward, const Span& item, const QList<Span>& others) {
  if (forward) {
    std::optional<double> next;
    for (const Span& o : others)
      if (o.start >= item.end - kTouch && (!next || o.start < *next)) next = o.start;
    return next ? std::min(allowed, *next - item.end) : allowed;
  }
  double prev = 0;
  for (const Span& o : others)
    if (o.end <= item.start + kTouch) prev = std::max(prev, o.end);
  return std::min(allowed, item.start - prev);
}

// Spans of the video and motion clips of a video track outside `set`.
QList<Span> otherItems(const ProjectState& state, qint64 track, const QSet<QUuid>& set) {
  QList<Span> spans;
  for (const VideoClip& c : state.clips)
    if (c.track == track && !set.contains(c.id)) spans.append({c.timelineStart, c.timelineEnd()});
  for (const MotionClip& m : state.motions)
    if (m.track == track && !set.contains(m.id)) spans.append({m.timelineStart, m.timelineEnd()});
  return spans;
}

QList<Span> otherSounds(const ProjectState& state, qint64 track, const QSet<QUuid>& set) {
  QList<Span> spans;
  for (const AudioClip& a : state.audio)
    if (a.track == track && !set.contains(a.id)) spans.append({a.timelineStart, a.timelineEnd()});
  return spans;
}

}  // namespace

bool nudge(const QSet<QUuid>& ids, double bySeconds, ProjectStore& store, PackOptions pack) {
  const ProjectState& state = store.state();
  const QSet<QUuid> set = workingSet(ids, state);
  // A set naming no item would record a step that moves nothing; a step
  // that is not a number would carry into every start it touches.
  if (!namesAnyItem(set, state) || bySeconds == 0 || std::isnan(bySeconds)) return false;
  const bool forward = bySeconds > 0;
  double allowed = std::abs(bySeconds);
  for (const VideoClip& c : state.clips) {
    if (!set.contains(c.id)) continue;
    allowed = limitByRoom(allowed, forward, {c.timelineStart, c.timelineEnd()},
                          otherItems(state, c.track, set));
  }
  for (const MotionClip& m : state.motions) {
    if (!set.contains(m.id)) continue;
    allowed = limitByRoom(allowed, forward, {m.timelineStart, m.timelineEnd()},
                          otherItems(state, m.track, set));
  }
  for (const AudioClip& a : state.audio) {
    if (!set.contains(a.id)) continue;
    allowed = limitByRoom(allowed, forward, {a.timelineStart, a.timelineEnd()},
                          otherSounds(state, a.track, set));
  }
  allowed = std::max(allowed, 0.0);
  if (allowed <= kSmallestShift) return false;
  bool moved = false;
  store.mutate([&](ProjectState& s) {
    moved = applyDrop(set, forward ? allowed : -allowed, 0, 0, DropMode::overwrite, s, pack);
  });
  return moved;
}

bool extendEdit(const QUuid& clipID, double toPlayhead, std::optional<double> sourceLength,
                ProjectStore& store, PackOptions pack) {
  const ProjectState& state = store.state();
  const int i = clipIndex(state, clipID);
  if (i < 0 || isItemLocked(state, clipID) || !std::isfinite(toPlayhead)) return false;
  const VideoClip clip = state.clips[i];
  const double t = toPlayhead - clip.timelineStart;
  const double v = toPlayhead - clip.timelineEnd();
  if (std::min(std::abs(t), std::abs(v)) <= kSmallestExtend) return false;
  const TrimEdge edge = std::abs(t) < std::abs(v) ? TrimEdge::leading : TrimEdge::trailing;
  const double move = edge == TrimEdge::leading ? t : v;

  std::optional<VideoClip> neighbour;
  for (const VideoClip& c : DocumentQueries::clipsOnTrack(state, clip.track)) {
    if (c.id == clip.id) continue;
    const bool meets = edge == TrimEdge::leading
                           ? TimeTolerance::meetAtCut(c.timelineEnd(), clip.timelineStart)
                           : TimeTolerance::meetAtCut(c.timelineStart, clip.timelineEnd());
    if (meets) {
      neighbour = c;
      break;
    }
  }

  // An edit point that cannot move records nothing.
  if (!neighbour) {
    ProjectState trimmed = state;
    const double moved = applyTrim(clipID, edge, move, sourceLength, trimmed);
    if (moved == 0) return false;
    packPrimary(trimmed, pack);
    store.mutate([&](ProjectState& s) { s = trimmed; });
    return std::abs(moved) > kSmallestExtend;
  }

  // A roll of the shared cut, within 0.1 s of source on both sides.
  const VideoClip& out = edge == TrimEdge::leading ? *neighbour : clip;
  const VideoClip& in = edge == TrimEdge::leading ? clip : *neighbour;
  const double outRate = out.playRate();
  const double inRate = in.playRate();
  double j = std::max(move, (kShortestSource - out.sourceDuration) / outRate);
  if (edge == TrimEdge::trailing && sourceLength)
    j = std::min(j, (*sourceLength - out.sourceStart - out.sourceDuration) / outRate);
  j = std::min(j, (in.sourceDuration - kShortestSource) / inRate);
  j = std::max(j, -in.sourceStart / inRate);
  if (j == 0) return false;
  store.mutate([&](ProjectState& s) {
    const int o = clipIndex(s, out.id);
    const int n = clipIndex(s, in.id);
    s.clips[o].sourceDuration += outRate * j;
    s.clips[n].sourceStart += inRate * j;
    s.clips[n].sourceDuration -= inRate * j;
    s.clips[n].timelineStart += j;
  });
  return std::abs(j) > kSmallestExtend;
}

}  // namespace EditorOps
