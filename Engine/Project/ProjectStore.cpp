#include "Engine/Project/ProjectStore.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr double kCutTolerance = 0.02;  // seconds

// Which transitions stand at a cut: the transitions sorted by track and
// time, then one pass over the clips, each edge looking up the transitions
// near it by binary search. No allocation per clip.
class CutFinder {
 public:
  explicit CutFinder(const ProjectState& state) : flags_(state.transitions.size()) {
    for (qsizetype i = 0; i < state.transitions.size(); ++i) {
      const Transition& t = state.transitions.at(i);
      // A time that is not finite is never within the tolerance of an edge.
      if (std::isfinite(t.time)) sorted_.push_back({t.track, t.time, i});
    }
    if (sorted_.empty()) return;
    std::sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
      return a.track != b.track ? a.track < b.track : a.time < b.time;
    });
    for (const VideoClip& c : state.clips) {
      mark(c.track, c.timelineEnd(), &Flags::ends);
      mark(c.track, c.timelineStart, &Flags::starts);
    }
  }

  bool cutExists(qsizetype transition) const {
    return flags_[size_t(transition)].ends && flags_[size_t(transition)].starts;
  }

 private:
  struct Entry {
    qint64 track;
    double time;
    qsizetype index;
  };
  struct Flags {
    bool ends = false;
    bool starts = false;
  };

  void mark(qint64 track, double edge, bool Flags::*which) {
    if (!std::isfinite(edge)) return;
    // A window wider than the tolerance, so that rounding of its bounds
    // cannot leave out a transition the exact test below accepts.
    const double low = edge - 2 * kCutTolerance;
    const double high = edge + 2 * kCutTolerance;
    auto it = std::lower_bound(sorted_.cbegin(), sorted_.cend(), Entry{track, low, 0},
                               [](const Entry& a, const Entry& b) {
                                 return a.track != b.track ? a.track < b.track : a.time < b.time;
                               });
    for (; it != sorted_.cend() && it->track == track && it->time <= high; ++it)
      if (std::abs(edge - it->time) < kCutTolerance) flags_[size_t(it->index)].*which = true;
  }

  std::vector<Entry> sorted_;
  std::vector<Flags> flags_;
};

}  // namespace

void pruneOrphanTransitions(ProjectState& state) {
  if (state.transitions.isEmpty()) return;
  const CutFinder cuts(state);
  bool anyOrphan = false;
  for (qsizetype i = 0; i < state.transitions.size() && !anyOrphan; ++i)
    anyOrphan = !cuts.cutExists(i);
  if (!anyOrphan) return;  // keeps the list shared with the snapshot
  QList<Transition> kept;
  for (qsizetype i = 0; i < state.transitions.size(); ++i)
    if (cuts.cutExists(i)) kept.append(state.transitions.at(i));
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

void ProjectStore::record(const ProjectState& snapshot, bool pruned) {
  if (undoStack_.size() >= kMaxSnapshots) {
    undoStack_.removeFirst();
    undoPruned_.removeFirst();
  }
  undoStack_.append(snapshot);
  undoStack_.last().releaseIndexes();  // a snapshot keeps no lookup index alive
  undoPruned_.append(pruned);
  redoStack_.clear();
  redoPruned_.clear();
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
  record(state_, pruned_);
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
  record(base, false);
  bump();
}

void ProjectStore::load(const ProjectState& document) {
  assertMainThread();
  undoStack_.clear();
  redoStack_.clear();
  undoPruned_.clear();
  redoPruned_.clear();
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
  const bool previousPruned = undoPruned_.takeLast();
  redoStack_.append(state_);
  redoStack_.last().releaseIndexes();
  redoPruned_.append(pruned_);
  publish(std::move(previous), previousPruned);
  bump();
}

void ProjectStore::redo() {
  assertMainThread();
  if (redoStack_.isEmpty()) return;
  ProjectState next = redoStack_.takeLast();
  const bool nextPruned = redoPruned_.takeLast();
  undoStack_.append(state_);  // the stacks together stay within the cap
  undoStack_.last().releaseIndexes();
  undoPruned_.append(pruned_);
  publish(std::move(next), nextPruned);
  bump();
}
