#include "Engine/Project/ProjectStore.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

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

namespace {

// Forgets the index of `list` unless it grew from the same table as that of
// `next` (it then costs only its short log of changes).
template <class T>
void keepIndexIfShared(RecordList<T>& list, const RecordList<T>& next) {
  if (!list.sharesIndexTableWith(next)) list.releaseIndex();
}

// Pushes a snapshot on an undo or redo stack. The top of each stack keeps
// its lookup indexes (shared with the document it was copied from), so that
// the snapshot an undo or redo brings back is searched without a rebuild.
// The snapshots below keep an index only where it grew from the same table
// as the new top's, so that the history holds one table per list and stack
// (plus short logs of changes), however often the tables are rebuilt.
void pushSnapshot(QList<ProjectState>& stack, const ProjectState& snapshot) {
  for (ProjectState& covered : stack) {
    keepIndexIfShared(covered.clips, snapshot.clips);
    keepIndexIfShared(covered.audio, snapshot.audio);
    keepIndexIfShared(covered.motions, snapshot.motions);
    keepIndexIfShared(covered.markers, snapshot.markers);
  }
  stack.append(snapshot);
}

// Builds the id index of every record list that has none (a lookup of the
// null id does that), so that the snapshot taken next carries them: an index
// the working copy builds for itself would otherwise be lost to the snapshot
// an undo brings back, and be built again after every undo.
void settleIndexes(const ProjectState& state) {
  state.clips.containsId({});
  state.audio.containsId({});
  state.motions.containsId({});
  state.markers.containsId({});
}

}  // namespace

void ProjectStore::record(const ProjectState& snapshot, bool pruned) {
  if (undoStack_.size() >= kMaxSnapshots) {
    undoStack_.removeFirst();
    undoPruned_.removeFirst();
  }
  pushSnapshot(undoStack_, snapshot);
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
  settleIndexes(state_);
  record(state_, pruned_);
  ProjectState working = state_;
  // The working copy and the new undo snapshot share the lookup indexes;
  // the first insert or removal of the working copy takes its own copy (no
  // rebuild), and the snapshot keeps them for an undo. state_ builds its own
  // again only if it is searched before the change is published.
  state_.releaseIndexes();
  // The last document known to hold no orphan: the store's own when pruned,
  // then whatever the change itself pruned last. Each prune, the change's and
  // the one below, searches only when the document may differ from it near a
  // transition.
  std::optional<CleanDocument> clean;
  if (pruned_) clean = CleanDocument{state_.clips, state_.transitions};
  {
    const CleanScope scope(clean);
    change(working);
    pruneOrphanTransitions(working);
  }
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
  // A document that holds no orphan transition counts as pruned, so that
  // the first edits need not search for them (nothing is removed here).
  publish(document, !hasOrphanTransition(document));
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
  pushSnapshot(redoStack_, state_);
  redoPruned_.append(pruned_);
  publish(std::move(previous), previousPruned);
  bump();
}

void ProjectStore::redo() {
  assertMainThread();
  if (redoStack_.isEmpty()) return;
  ProjectState next = redoStack_.takeLast();
  const bool nextPruned = redoPruned_.takeLast();
  pushSnapshot(undoStack_, state_);  // the stacks together stay within the cap
  undoPruned_.append(pruned_);
  publish(std::move(next), nextPruned);
  bump();
}
