#include "Engine/Project/ProjectStore.h"

#include <QThread>

#include <cmath>

namespace {

constexpr double kCutTolerance = 0.02;  // seconds

bool cutExists(const ProjectState& state, const Transition& t) {
  bool ends = false;
  bool starts = false;
  for (const VideoClip& c : state.clips) {
    if (c.track != t.track) continue;
    ends = ends || std::abs(c.timelineEnd() - t.time) < kCutTolerance;
    starts = starts || std::abs(c.timelineStart - t.time) < kCutTolerance;
    if (ends && starts) return true;
  }
  return false;
}

}  // namespace

void pruneOrphanTransitions(ProjectState& state) {
  const bool anyOrphan = std::any_of(state.transitions.cbegin(), state.transitions.cend(),
                                     [&](const Transition& t) { return !cutExists(state, t); });
  if (!anyOrphan) return;  // keeps the list shared with the snapshot
  QList<Transition> kept;
  for (const Transition& t : std::as_const(state.transitions))
    if (cutExists(state, t)) kept.append(t);
  state.transitions = std::move(kept);
}

ProjectStore::ProjectStore(QObject* parent) : QObject(parent) {}

void ProjectStore::assertMainThread() const {
  Q_ASSERT_X(QThread::currentThread() == thread(), "ProjectStore", "used off its thread");
}

void ProjectStore::publish(ProjectState next) {
  emit stateAboutToChange();
  state_ = std::move(next);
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
  pruneOrphanTransitions(working);
  publish(std::move(working));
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
  publish(std::move(previous));
  bump();
}

void ProjectStore::redo() {
  assertMainThread();
  if (redoStack_.isEmpty()) return;
  ProjectState next = redoStack_.takeLast();
  undoStack_.append(state_);  // the stacks together stay within the cap
  publish(std::move(next));
  bump();
}
