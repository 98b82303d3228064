#pragma once
// The single owner of the open document and of its undo history.
//
// Undo works on whole-document snapshots: every recorded change keeps the
// complete ProjectState from before it. Snapshots are cheap because the
// document's lists are implicitly shared until one copy writes to them.
//
//   operation       undo entry        redo     orphan transitions  revision  loadCount
//   mutate          state before      cleared  pruned              +1        -
//   auditionUpdate  none              kept     kept                +1        -
//   setState        none              kept     kept                -         -
//   commitLive      the given base    cleared  kept                +1        -
//   load            history cleared   cleared  kept                +1        +1
//   undo / redo     moved between the stacks                       +1 when acting
//
// Invariant: the two stacks together never hold more than 100 snapshots.
//
// Thread contract: main thread only, no locks. Each published property
// announces itself synchronously, first through its "about to change"
// signal (the old value still readable), then through its "changed" signal.
// A mutate announces state, then revision.

#include "Engine/Model/ProjectState.h"
#include "Engine/Project/OrphanTransitions.h"

#include <QList>
#include <QObject>

#include <functional>

class ProjectStore : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxSnapshots = 100;
  using Change = std::function<void(ProjectState&)>;

  explicit ProjectStore(QObject* parent = nullptr);

  const ProjectState& state() const { return state_; }
  qint64 revision() const { return revision_; }
  qint64 loadCount() const { return loadCount_; }
  const QList<ProjectState>& undoStack() const { return undoStack_; }  // oldest first
  const QList<ProjectState>& redoStack() const { return redoStack_; }  // last = next redo

  // Replaces the document and announces it; records nothing, bumps nothing.
  // Live gestures publish their intermediate documents this way.
  void setState(const ProjectState& state);
  // Announced like any change. Only for adding 1 after changing the document
  // in place through setState (a rename), so that observers notice.
  void setRevision(qint64 revision);

  // One undoable change: records the current document, clears redo, runs
  // `change` on a copy, drops transitions whose cut is gone, publishes.
  // Records a step even when `change` changes nothing.
  void mutate(const Change& change);
  // A previewed change without an undo entry (take groups).
  void auditionUpdate(const Change& change);
  // Records a finished live gesture as one step whose undo returns to `base`.
  // Taken by value: `base` may be a snapshot of this store's own history,
  // which recording can drop or move.
  void commitLive(ProjectState base);
  // Replaces the document and forgets the history.
  void load(const ProjectState& document);

  // Restore the previous / last undone snapshot; do nothing at all when
  // their stack is empty.
  void undo();
  void redo();

 signals:
  void stateAboutToChange();
  void stateChanged();
  void revisionAboutToChange();
  void revisionChanged(qint64 revision);
  void loadCountAboutToChange();
  void loadCountChanged(qint64 loadCount);

 private:
  void publish(ProjectState next, bool pruned = false);
  void bump();
  void record(const ProjectState& snapshot, bool pruned);
  void assertMainThread() const;

  ProjectState state_;
  qint64 revision_ = 0;
  QList<ProjectState> undoStack_;
  QList<ProjectState> redoStack_;
  qint64 loadCount_ = 0;
  // state_ holds no orphan transition: it was published by mutate, which
  // pruned it, or by load, which found none (or is such a document brought
  // back by undo or redo). Any other publication clears it. The two lists hold the same fact for
  // each snapshot of the stacks, index for index.
  bool pruned_ = false;
  QList<bool> undoPruned_;
  QList<bool> redoPruned_;
};
