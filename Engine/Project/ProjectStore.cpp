#include "Engine/Project/ProjectStore.h"

#include <QThread>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr double kCutTolerance = 0.02;  // seconds

// The clips' edges of the tracks that hold transitions, bucketed by time in
// steps of the tolerance: a point within the tolerance of `t` lies in the
// bucket of `t` or in a neighbour (two on each side cover rounding).
class CutEdges {
 public:
  explicit CutEdges(const ProjectState& state) {
    QSet<qint64> tracks;
    for (const Transition& t : state.transitions) tracks.insert(t.track);
    for (const VideoClip& c : state.clips) {
      if (!tracks.contains(c.track)) continue;
      add(ends_, c.track, c.timelineEnd());
      add(starts_, c.track, c.timelineStart);
    }
  }

  bool cutExists(const Transition& t) const {
    return near(ends_, t.track, t.time) && near(starts_, t.track, t.time);
  }

 private:
  using Key = std::pair<qint64, qint64>;  // track, time bucket
  using Points = QHash<Key, QList<double>>;

  static std::optional<qint64> bucket(double time) {
    const double b = std::floor(time / kCutTolerance);
    if (!(std::abs(b) < 1e15)) return std::nullopt;  // NaN, infinite or beyond any timeline
    return qint64(b);
  }
  void add(Points& points, qint64 track, double time) {
    if (const auto b = bucket(time))
      points[{track, *b}].append(time);
    else
      far_.append({track, time});
  }
  bool near(const Points& points, qint64 track, double time) const {
    const auto b = bucket(time);
    if (b) {
      for (qint64 k = *b - 2; k <= *b + 2; ++k) {
        const auto hit = points.constFind({track, k});
        if (hit == points.cend()) continue;
        for (const double p : *hit)
          if (std::abs(p - time) < kCutTolerance) return true;
      }
    }
    // Points outside the buckets can only be near a time outside them too.
    for (const auto& [farTrack, p] : far_)
      if (farTrack == track && std::abs(p - time) < kCutTolerance) return true;
    return false;
  }

  Points ends_;
  Points starts_;
  QList<std::pair<qint64, double>> far_;  // NaN, infinite or huge edges
};

}  // namespace

void pruneOrphanTransitions(ProjectState& state) {
  if (state.transitions.isEmpty()) return;
  const CutEdges edges(state);
  const bool anyOrphan = std::any_of(state.transitions.cbegin(), state.transitions.cend(),
                                     [&](const Transition& t) { return !edges.cutExists(t); });
  if (!anyOrphan) return;  // keeps the list shared with the snapshot
  QList<Transition> kept;
  for (const Transition& t : std::as_const(state.transitions))
    if (edges.cutExists(t)) kept.append(t);
  state.transitions = std::move(kept);
}

ProjectStore::ProjectStore(QObject* parent) : QObject(parent) {}

void ProjectStore::assertMainThread() const {
  Q_ASSERT_X(QThread::currentThread() == thread(), "ProjectStore", "used off its thread");
}

void ProjectStore::publish(ProjectState next, bool pruned) {
  emit stateAboutToChange();
  state_ = std::move(next);
  pruned_ = pruned;
  emit stateChanged();
}

void ProjectStore::bump() {
  emit revisionAboutToChange();
  ++revision_;
  emit revisionChanged(revision_);
}

void ProjectStore::record(const ProjectState& snapshot) {
  if (undoStack_.size() >= kMaxSnapshots) undoStack_.removeFirst();
  undoStack_.append(snapshot);
  undoStack_.last().releaseIndexes();  // a snapshot keeps no lookup index alive
  redoStack_.clear();
}

void ProjectStore::setState(const ProjectState& state) {
  assertMainThread();
  publish(state);
}

void ProjectStore::setRevision(qint64 revision) {
  assertMainThread();
  emit revisionAboutToChange();
  revision_ = revision;
  emit revisionChanged(revision_);
}

void ProjectStore::mutate(const Change& change) {
  assertMainThread();
  record(state_);
  ProjectState working = state_;
  change(working);
  // A change that left the clips and transitions of a pruned document as
  // they were cannot have orphaned a transition.
  const bool untouched = pruned_ && working.clips.isSharedWith(state_.clips) &&
                         working.transitions.isSharedWith(state_.transitions);
  if (!untouched) pruneOrphanTransitions(working);
  publish(std::move(working), true);
  bump();
}

void ProjectStore::auditionUpdate(const Change& change) {
  assertMainThread();
  ProjectState working = state_;
  change(working);
  publish(std::move(working));
  bump();
}

void ProjectStore::commitLive(ProjectState base) {
  assertMainThread();
  record(base);
  bump();
}

void ProjectStore::load(const ProjectState& document) {
  assertMainThread();
  undoStack_.clear();
  redoStack_.clear();
  publish(document);
  bump();
  emit loadCountAboutToChange();
  ++loadCount_;
  emit loadCountChanged(loadCount_);
}

void ProjectStore::undo() {
  assertMainThread();
  if (undoStack_.isEmpty()) return;
  ProjectState previous = undoStack_.takeLast();
  redoStack_.append(state_);
  redoStack_.last().releaseIndexes();
  publish(std::move(previous));
  bump();
}

void ProjectStore::redo() {
  assertMainThread();
  if (redoStack_.isEmpty()) return;
  ProjectState next = redoStack_.takeLast();
  undoStack_.append(state_);  // the stacks together stay within the cap
  undoStack_.last().releaseIndexes();
  publish(std::move(next));
  bump();
}
