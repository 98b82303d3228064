#include "Engine/Project/OrphanTransitions.h"

#include "Engine/Model/TimeTolerance.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr double kCutTolerance = TimeTolerance::cut;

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
      if (TimeTolerance::meetAtCut(edge, it->time)) flags_[size_t(it->index)].*which = true;
  }

  std::vector<Entry> sorted_;
  std::vector<Flags> flags_;
  std::vector<quint64> filter_;
};

constexpr qsizetype kMostChangedClips = 64;

// While ProjectStore::mutate runs a change: the last document known clean
// (the store's own when it was pruned, then each document a full prune has
// just cleaned), or none yet. Null outside a mutate. Set and read on the
// thread running the mutate only.
thread_local std::optional<CleanDocument>* tClean = nullptr;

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

}  // namespace

bool hasOrphanTransition(const ProjectState& state) {
  if (state.transitions.isEmpty()) return false;
  const CutFinder cuts(state);
  for (qsizetype i = 0; i < state.transitions.size(); ++i)
    if (!cuts.cutExists(i)) return true;
  return false;
}

CleanScope::CleanScope(std::optional<CleanDocument>& clean) : saved_(tClean) { tClean = &clean; }

CleanScope::~CleanScope() { tClean = saved_; }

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
