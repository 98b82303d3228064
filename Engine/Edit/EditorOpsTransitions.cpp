// Transitions at cuts and the marker toggle.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Project/ProjectStore.h"

#include <cmath>

namespace EditorOps {

bool addTransition(const QUuid& afterClipID, double duration, ProjectStore& store) {
  const ProjectState& state = store.state();
  const int i = clipIndex(state, afterClipID);
  if (i < 0) return false;
  const qint64 track = state.clips[i].track;
  const double cut = state.clips[i].timelineEnd();
  bool butted = false;
  for (const VideoClip& c : state.clips) {
    if (c.track == track && TimeTolerance::meetAtCut(c.timelineStart, cut)) {
      butted = true;
      break;
    }
  }
  if (!butted) return false;
  store.mutate([&](ProjectState& s) {
    for (Transition& t : s.transitions) {
      if (t.track == track && TimeTolerance::meetAtCut(t.time, cut)) {
        t.duration = duration;
        return;
      }
    }
    Transition added;
    added.id = QUuid::createUuid();
    added.track = track;
    added.time = cut;
    added.duration = duration;
    s.transitions.append(added);
  });
  return true;
}

bool removeTransition(const QUuid& id, ProjectStore& store) {
  const auto& transitions = store.state().transitions;
  const bool found = std::any_of(transitions.begin(), transitions.end(),
                                 [&](const Transition& t) { return t.id == id; });
  if (!found) return false;
  store.mutate([&](ProjectState& s) {
    s.transitions.removeIf([&](const Transition& t) { return t.id == id; });
  });
  return true;
}

qsizetype markerNear(const ProjectState& state, double t) {
  for (qsizetype i = 0; i < state.markers.size(); ++i)
    if (std::abs(state.markers.at(i).time - t) < kEdgeGuard) return i;
  return -1;
}

QUuid addMarker(double t, const QString& name, ProjectStore& store) {
  if (const qsizetype i = markerNear(store.state(), t); i >= 0) {
    const QUuid id = store.state().markers.at(i).id;
    store.mutate(
        [&](ProjectState& s) { s.markers.removeIf([&](const Marker& x) { return x.id == id; }); });
    return id;
  }
  Marker added;
  added.id = QUuid::createUuid();
  added.time = t > 0 ? t : 0;  // NaN gives 0
  added.name = name;
  store.mutate([&](ProjectState& s) { s.markers.append(added); });
  return added.id;
}

void pruneOrphanTransitions(ProjectState& state) { ::pruneOrphanTransitions(state); }

}  // namespace EditorOps
