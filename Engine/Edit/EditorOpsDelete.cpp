// Delete, ripple delete and closing a gap.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Project/ProjectStore.h"

namespace EditorOps {

namespace {

void removeItems(const QSet<QUuid>& set, ProjectState& state) {
  const IdSetFilter ids(set);
  state.clips.removeIf([&](const VideoClip& c) { return ids.contains(c.id); });
  state.audio.removeIf([&](const AudioClip& a) { return ids.contains(a.id); });
  state.motions.removeIf([&](const MotionClip& m) { return ids.contains(m.id); });
}

QList<Span> spansOf(const QSet<QUuid>& set, const ProjectState& state) {
  const IdSetFilter ids(set);
  QList<Span> spans;
  for (const VideoClip& c : state.clips)
    if (ids.contains(c.id)) spans.append({c.timelineStart, c.timelineEnd()});
  for (const AudioClip& a : state.audio)
    if (ids.contains(a.id)) spans.append({a.timelineStart, a.timelineEnd()});
  for (const MotionClip& m : state.motions)
    if (ids.contains(m.id)) spans.append({m.timelineStart, m.timelineEnd()});
  return spans;
}

}  // namespace

bool namesAnyItem(const QSet<QUuid>& ids, const ProjectState& state) {
  for (const QUuid& id : ids) {
    if (clipIndex(state, id) >= 0 || audioIndex(state, id) >= 0 || motionIndex(state, id) >= 0)
      return true;
  }
  return false;
}

QSet<QUuid> workingSet(const QSet<QUuid>& ids, const ProjectState& state) {
  QSet<QUuid> set = linkedGroups(ids, state);
  set.removeIf([&](const QUuid& id) { return isItemLocked(state, id); });
  return set;
}

bool deleteItems(const QSet<QUuid>& ids, ProjectStore& store, PackOptions pack) {
  const QSet<QUuid> set = workingSet(ids, store.state());
  if (!namesAnyItem(set, store.state())) return false;
  store.mutate([&](ProjectState& s) {
    removeItems(set, s);
    EditorOps::pruneOrphanTransitions(s);
    packPrimary(s, pack);
  });
  return true;
}

std::optional<RippleReport> rippleDeleteMeasured(const QSet<QUuid>& ids, ProjectStore& store,
                                                 PackOptions pack) {
  const QSet<QUuid> set = workingSet(ids, store.state());
  if (!namesAnyItem(set, store.state())) return std::nullopt;
  const QList<Span> merged = mergedSpans(spansOf(set, store.state()));
  RippleReport report;
  for (const Span& span : merged) report.removedSpans.append({span.start, span.end});
  store.mutate([&](ProjectState& s) {
    removeItems(set, s);
    for (auto it = merged.crbegin(); it != merged.crend(); ++it) {
      const double length = it->end - it->start;
      report.removedSeconds += length;
      report.movedLeftSeconds -= ripple(it->end, -length, {}, s);
    }
    EditorOps::pruneOrphanTransitions(s);
    packPrimary(s, pack);
  });
  return report;
}

bool closeGap(double at, int track, ProjectStore& store) {
  const QList<Span> spans = occupiedSpans(store.state(), track);
  double prevEnd = 0;
  std::optional<double> next;
  for (const Span& s : spans) {
    if (s.end <= at + kTouch) prevEnd = std::max(prevEnd, s.end);
    if (s.start >= at - kTouch && (!next || s.start < *next)) next = s.start;
  }
  if (!next || *next <= prevEnd + kTouch) return false;
  // Tried on a copy first: a ripple held back completely records nothing.
  ProjectState closed = store.state();
  if (!(ripple(*next, -(*next - prevEnd), {}, closed) < 0)) return false;
  store.mutate([&](ProjectState& s) { s = closed; });
  return true;
}

}  // namespace EditorOps
