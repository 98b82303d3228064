// Overwrite: making time ranges of one track free of items.

#include "Engine/Edit/EditorOpsInternal.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace EditorOps {

namespace {

bool spanCounts(const Span& span) { return span.end - span.start > kOverwriteIgnore; }

// Ids of items of `list` on `track`, not excluded, reaching more than 0.005 s
// into (s, e), in document order. `end` gives an item's timeline end.
// `seen` is called with each item taken.
template <class List, class End, class Seen = void (*)(const typename List::value_type&)>
QList<QUuid> hitIds(
    const List& list, qint64 track, const QSet<QUuid>& excluding, const Span& span, End end,
    Seen seen = [](const typename List::value_type&) {}) {
  QList<QUuid> ids;
  const IdSetFilter excluded(excluding);
  for (const auto& item : list) {
    if (item.track == track && !excluded.contains(item.id) &&
        item.timelineStart < span.end - kOverwriteIgnore &&
        end(item) > span.start + kOverwriteIgnore) {
      ids.append(item.id);
      seen(item);
    }
  }
  return ids;
}

// Video clips an overwrite removes, with their link groups. The document
// ends exactly as if each group had been taken out on its own, followed each
// time by dropping dangling links: a group is worked out against the
// document minus what was removed before it, and once anything was removed a
// link without a remaining picture or a remaining sound counts as cleared.
// Removed records stay in the lists until `flush()`, which must run before
// anything else reads the clips or sounds; `finish()` (or the destructor)
// flushes and drops dangling links once.
class VideoRemoval {
 public:
  VideoRemoval(ProjectState& state, const QSet<QUuid>& excluding)
      : state_(state), excluding_(excluding) {}
  ~VideoRemoval() { finish(); }
  VideoRemoval(const VideoRemoval&) = delete;
  VideoRemoval& operator=(const VideoRemoval&) = delete;

  bool isGone(const QUuid& id) const { return gone_.contains(id); }

  // The links the next removals will mostly ask about (those of the clips a
  // span hits); their carriers are gathered in one pass when first needed.
  void expectLinks(QSet<QUuid> links) {
    expected_ = std::move(links);
    members_.reset();
  }

  // Removes the clip `id` (present, not yet removed) and its link group.
  void remove(const QUuid& id) {
    std::optional<QUuid> link = liveLink(state_.clips.at(state_.clips.indexOfId(id)).linkID);
    if (!link) {
      const qsizetype j = state_.audio.indexOfId(id);
      if (j >= 0 && !gone_.contains(id)) link = liveLink(state_.audio.at(j).linkID);
    }
    QList<QUuid> group{id};
    if (link) {
      const Members m = members(*link);
      for (const QUuid& v : m.videos)
        if (!gone_.contains(v)) group.append(v);
      for (const QUuid& a : m.sounds)
        if (!gone_.contains(a)) group.append(a);
    }
    for (const QUuid& g : std::as_const(group)) {
      if (excluding_.contains(g)) continue;
      gone_.insert(g);
      pending_ = true;
    }
  }

  void flush() {
    if (!pending_) return;
    state_.clips.removeIds(gone_);
    state_.audio.removeIds(gone_);
    pending_ = false;
  }

  void finish() {
    flush();
    if (!gone_.isEmpty()) dropDanglingLinks(state_);
    gone_.clear();
    expected_.clear();
    members_.reset();
  }

 private:
  struct Members {
    QList<QUuid> videos;  // document order
    QList<QUuid> sounds;
  };

  // Carriers of `link` in document order. Splits add no carriers to a link
  // that already exists, and removed records are filtered through gone_, so
  // a gathered entry stays valid until the next expectLinks().
  Members members(const QUuid& link) {
    if (!expected_.contains(link)) return gather({link}).value(link);
    if (!members_) members_ = gather(expected_);
    return members_->value(link);
  }

  QHash<QUuid, Members> gather(const QSet<QUuid>& links) const {
    QHash<QUuid, Members> out;
    const IdSetFilter wanted(links);
    for (const VideoClip& c : std::as_const(state_.clips))
      if (c.linkID && wanted.contains(*c.linkID)) out[*c.linkID].videos.append(c.id);
    for (const AudioClip& a : std::as_const(state_.audio))
      if (a.linkID && wanted.contains(*a.linkID)) out[*a.linkID].sounds.append(a.id);
    return out;
  }

  std::optional<QUuid> liveLink(const std::optional<QUuid>& link) {
    if (!link || gone_.isEmpty()) return link;
    const Members m = members(*link);
    const auto remains = [&](const QList<QUuid>& ids) {
      return std::any_of(ids.cbegin(), ids.cend(),
                         [&](const QUuid& x) { return !gone_.contains(x); });
    };
    if (!remains(m.videos) || !remains(m.sounds)) return std::nullopt;
    return link;
  }

  ProjectState& state_;
  const QSet<QUuid>& excluding_;
  QSet<QUuid> gone_;      // every record removed so far
  bool pending_ = false;  // some of gone_ are still in the lists
  QSet<QUuid> expected_;
  std::optional<QHash<QUuid, Members>> members_;  // carriers of expected_
};

void clearVideoClips(const Span& span, qint64 track, const QSet<QUuid>& excluding,
                     VideoRemoval& removal, ProjectState& state) {
  QSet<QUuid> links;
  const auto hits = hitIds(
      std::as_const(state.clips), track, excluding, span,
      [](const VideoClip& c) { return c.timelineEnd(); },
      [&](const VideoClip& c) {
        if (c.linkID) links.insert(*c.linkID);
      });
  removal.expectLinks(std::move(links));
  const double s = span.start;
  const double e = span.end;
  for (const QUuid& id : hits) {
    if (removal.isGone(id)) continue;
    const int i = clipIndex(state, id);
    if (i < 0) continue;
    const double cs = state.clips.at(i).timelineStart;
    const double ce = state.clips.at(i).timelineEnd();
    const bool keepsHead = s - cs >= kShortestSource;
    const bool keepsTail = ce - e >= kShortestSource;
    if (!keepsHead && !keepsTail) {
      removal.remove(id);
      continue;
    }
    removal.flush();
    if (!keepsHead) {
      applyTrim(id, TrimEdge::leading, e - cs, std::nullopt, state);
    } else if (!keepsTail) {
      applyTrim(id, TrimEdge::trailing, s - ce, std::nullopt, state);
    } else if (const auto right = applySplitVideo(id, s, state)) {
      applyTrim(*right, TrimEdge::leading, e - s, std::nullopt, state);
    } else {
      applyTrim(id, TrimEdge::leading, e - cs, std::nullopt, state);
    }
  }
}

// Removes the motion clips whose ids it was given in one pass at flush().
void removeMotions(QSet<QUuid>& gone, ProjectState& state) {
  if (gone.isEmpty()) return;
  state.motions.removeIf([&](const MotionClip& m) { return gone.contains(m.id); });
  gone.clear();
}

void clearMotionClips(const Span& span, qint64 track, const QSet<QUuid>& excluding,
                      ProjectState& state) {
  const auto hits = hitIds(std::as_const(state.motions), track, excluding, span,
                           [](const MotionClip& m) { return m.timelineEnd(); });
  const double s = span.start;
  const double e = span.end;
  QSet<QUuid> gone;  // removed, still in the list until removeMotions()
  for (const QUuid& id : hits) {
    if (gone.contains(id)) continue;
    const int i = motionIndex(state, id);
    if (i < 0) continue;
    const double ms = state.motions.at(i).timelineStart;
    const double me = state.motions.at(i).timelineEnd();
    const bool keepsHead = s - ms >= kMotionEdgeGuard;
    const bool keepsTail = me - e >= kMotionEdgeGuard;
    if (!keepsHead && !keepsTail) {
      gone.insert(id);
    } else if (!keepsHead) {
      removeMotions(gone, state);
      trimMotionHead(id, e, state);
    } else if (!keepsTail) {
      state.motions[i].spec.durationSeconds = s - ms;
    } else {
      removeMotions(gone, state);
      const auto right = applySplitMotion(id, s, state);
      trimMotionHead(right.value_or(id), e, state);
    }
  }
  removeMotions(gone, state);
}

}  // namespace

void clearVideoRange(const QList<Span>& spans, qint64 track, const QSet<QUuid>& excluding,
                     ProjectState& state) {
  clearVideoRanges({{track, spans}}, excluding, state);
}

void clearVideoRanges(const QList<TrackSpans>& perTrack, const QSet<QUuid>& excluding,
                      ProjectState& state) {
  VideoRemoval removal(state, excluding);
  for (const auto& [track, spans] : perTrack) {
    if (state.lockedVideoTracks.contains(track)) continue;
    for (const Span& span : spans) {
      if (!spanCounts(span)) continue;
      clearVideoClips(span, track, excluding, removal, state);
      clearMotionClips(span, track, excluding, state);
    }
  }
  removal.finish();
}

void clearAudioRange(const QList<Span>& spans, qint64 track, const QSet<QUuid>& excluding,
                     ProjectState& state) {
  if (state.lockedAudioTracks.contains(track)) return;
  for (const Span& span : spans) {
    if (!spanCounts(span)) continue;
    const auto hits = hitIds(std::as_const(state.audio), track, excluding, span,
                             [](const AudioClip& a) { return a.timelineEnd(); });
    const double s = span.start;
    const double e = span.end;
    // Removed sounds stay in the list until the end of the span, so that
    // positions found meanwhile stay valid; one pass then takes them out.
    QSet<QUuid> gone;
    for (const QUuid& id : hits) {
      if (gone.contains(id)) continue;
      const int i = audioIndex(state, id);
      if (i < 0) continue;
      const double as = state.audio.at(i).timelineStart;
      const double ae = state.audio.at(i).timelineEnd();
      const bool keepsHead = s - as >= kShortestSource;
      const bool keepsTail = ae - e >= kShortestSource;
      if (!keepsHead && !keepsTail) {
        gone.insert(id);  // its picture stays; links are not tidied
      } else if (!keepsHead) {
        AudioClip& sound = state.audio[i];
        const double g = e - as;
        sound.sourceStart += g;
        sound.sourceDuration -= g;
        sound.timelineStart += g;
      } else if (!keepsTail) {
        state.audio[i].sourceDuration = s - as;
      } else {
        AudioClip right = state.audio.at(i);
        right.id = QUuid::createUuid();
        right.linkID.reset();
        right.sourceStart += e - as;
        right.sourceDuration = ae - e;
        right.timelineStart = e;
        state.audio[i].sourceDuration = s - as;
        state.audio.insert(i + 1, right);
      }
    }
    if (!gone.isEmpty())
      state.audio.removeIf([&](const AudioClip& a) { return gone.contains(a.id); });
  }
}

}  // namespace EditorOps
