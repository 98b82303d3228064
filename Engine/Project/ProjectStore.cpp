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
// time, then one pass over the clips. Each clip edge first asks a small bit
// filter of (track, 0.04 s bucket) pairs lying within 0.04 s of a
// transition, which most edges miss in one read; the rest look up the
// transitions near them by binary search. No allocation per clip.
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
    filter_.assign(kFilterWords, 0);
    // Every bucket a point within 2 x the tolerance of a transition falls in
    // (bucketOf never decreases with the time), so that an edge within the
    // tolerance of one always finds its own bucket's bit set.
    for (const Entry& e : sorted_) {
      if (!(std::abs(e.time) < kFilteredTimes)) continue;
      const qint64 last = bucketOf(e.time + 2 * kCutTolerance);
      for (qint64 b = bucketOf(e.time - 2 * kCutTolerance); b <= last; ++b) setBit(e.track, b);
    }
    const RecordList<VideoClip>& clips = state.clips;
    for (qsizetype i = 0; i < clips.size(); ++i) {
      // The records lie apart in memory: ask for those a few steps ahead.
      if (i + kPrefetchAhead < clips.size()) __builtin_prefetch(&clips.at(i + kPrefetchAhead));
      const VideoClip& c = clips.at(i);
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

  static constexpr qsizetype kPrefetchAhead = 8;
  static constexpr size_t kFilterBits = 16;
  static constexpr size_t kFilterWords = (size_t(1) << kFilterBits) / 64;
  static constexpr double kBucketsPerSecond = 1 / (2 * kCutTolerance);
  // Times the filter covers; an edge beyond them is searched directly. Far
  // below 2^63 buckets, so that a bucket is a plain integer conversion away.
  static constexpr double kFilteredTimes = 1e12;

  // The floor of time x buckets per second; never decreases with the time.
  // Only for times the filter covers.
  static qint64 bucketOf(double time) {
    const double x = time * kBucketsPerSecond;
    const qint64 truncated = qint64(x);
    return double(truncated) > x ? truncated - 1 : truncated;
  }
  static size_t bitOf(qint64 track, qint64 bucket) {
    const quint64 h =
        quint64(bucket) * 0x9E3779B97F4A7C15ull ^ quint64(track) * 0xC2B2AE3D27D4EB4Full;
    return size_t(h >> (64 - kFilterBits));
  }
  void setBit(qint64 track, qint64 bucket) {
    const size_t bit = bitOf(track, bucket);
    filter_[bit / 64] |= quint64(1) << (bit % 64);
  }
  bool bitSet(qint64 track, qint64 bucket) const {
    const size_t bit = bitOf(track, bucket);
    return (filter_[bit / 64] >> (bit % 64)) & 1;
  }
  // Whether a transition of the track may lie within the tolerance of `edge`.
  bool mayBeNear(qint64 track, double edge) const {
    if (!(std::abs(edge) < kFilteredTimes - 1)) return true;
    return bitSet(track, bucketOf(edge));
  }

  void mark(qint64 track, double edge, bool Flags::*which) {
    if (!std::isfinite(edge) || !mayBeNear(track, edge)) return;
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
  std::vector<quint64> filter_;
};

constexpr qsizetype kMostChangedClips = 64;

// The clips and transitions of a document known to hold no orphan
// transition.
struct CleanDocument {
  RecordList<VideoClip> clips;
  QList<Transition> transitions;
};

// While ProjectStore::mutate runs a change: the last document known clean
// (the store's own when it was pruned, then each document a full prune has
// just cleaned), or none yet. Null outside a mutate. Set and read on the
// thread running the mutate only.
thread_local std::optional<CleanDocument>* tClean = nullptr;

// Installs `clean` as the known clean document for the scope's lifetime.
class CleanScope {
 public:
  explicit CleanScope(std::optional<CleanDocument>& clean) : saved_(tClean) { tClean = &clean; }
  ~CleanScope() { tClean = saved_; }
  CleanScope(const CleanScope&) = delete;
  CleanScope& operator=(const CleanScope&) = delete;

 private:
  std::optional<CleanDocument>* saved_;
};

// Whether `after` may hold an orphan transition, given that the document of
// `beforeClips` and `beforeTransitions` held none. When the transitions are
// the same list, only a transition near an edge of a clip record that
// `after` no longer holds can have lost its cut: the records both hold are
// unchanged, and new records only add edges. The records lost are found by
// walking both clip lists in step and comparing record pointers, without
// reading the records: a record rewritten in place, a record taken out and a
// record put in each cost one step aside. A record of `before` the walk
// cannot pair counts as lost, which only adds edges to look at.
bool mayHaveOrphaned(const RecordList<VideoClip>& beforeClips,
                     const QList<Transition>& beforeTransitions, const ProjectState& after) {
  if (beforeTransitions.isEmpty()) return false;
  if (!after.transitions.isSharedWith(beforeTransitions)) return true;
  const RecordList<VideoClip>& a = beforeClips;
  const RecordList<VideoClip>& b = after.clips;
  if (a.isSharedWith(b)) return false;
  std::vector<qsizetype> lost;
  qsizetype i = 0, j = 0;
  while (i < a.size()) {
    if (j < b.size() && a.sharesRecord(i, b, j)) {
      ++i;
      ++j;
      continue;
    }
    if (j + 1 < b.size() && a.sharesRecord(i, b, j + 1)) {  // b[j] was put in
      j += 2;
      ++i;
      continue;
    }
    lost.push_back(i);
    if (qsizetype(lost.size()) > kMostChangedClips) return true;
    const bool takenOut = i + 1 < a.size() && j < b.size() && a.sharesRecord(i + 1, b, j);
    if (!takenOut) ++j;  // rewritten in place, or unpaired
    ++i;
  }
  if (lost.empty()) return false;
  struct Edge {
    qint64 track;
    double time;
    bool operator<(const Edge& o) const {
      return track != o.track ? track < o.track : time < o.time;
    }
  };
  std::vector<Edge> edges;
  edges.reserve(2 * lost.size());
  for (const qsizetype k : lost) {
    const VideoClip& c = a.at(k);
    // An edge that is not finite stood at no cut.
    if (std::isfinite(c.timelineStart)) edges.push_back({c.track, c.timelineStart});
    if (std::isfinite(c.timelineEnd())) edges.push_back({c.track, c.timelineEnd()});
  }
  std::sort(edges.begin(), edges.end());
  for (const Transition& t : beforeTransitions) {
    if (!std::isfinite(t.time)) continue;
    auto it =
        std::lower_bound(edges.cbegin(), edges.cend(), Edge{t.track, t.time - 2 * kCutTolerance});
    if (it != edges.cend() && it->track == t.track && it->time <= t.time + 2 * kCutTolerance)
      return true;
  }
  return false;
}

// Whether any transition of the document stands where no cut is.
bool hasOrphanTransition(const ProjectState& state) {
  if (state.transitions.isEmpty()) return false;
  const CutFinder cuts(state);
  for (qsizetype i = 0; i < state.transitions.size(); ++i)
    if (!cuts.cutExists(i)) return true;
  return false;
}

}  // namespace

void pruneOrphanTransitions(ProjectState& state) {
  if (state.transitions.isEmpty()) return;
  // Inside a mutate, a document that differs from a known clean one by no
  // clip edge near a transition holds no orphan either: nothing to remove.
  if (tClean && *tClean && !mayHaveOrphaned((*tClean)->clips, (*tClean)->transitions, state))
    return;
  const CutFinder cuts(state);
  bool anyOrphan = false;
  for (qsizetype i = 0; i < state.transitions.size() && !anyOrphan; ++i)
    anyOrphan = !cuts.cutExists(i);
  if (anyOrphan) {
    QList<Transition> kept;
    for (qsizetype i = 0; i < state.transitions.size(); ++i)
      if (cuts.cutExists(i)) kept.append(state.transitions.at(i));
    state.transitions = std::move(kept);
  }
  // Otherwise the list stays shared with the snapshot.
  if (tClean) *tClean = CleanDocument{state.clips, state.transitions};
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
