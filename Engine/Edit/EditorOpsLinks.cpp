// Link groups, item lookup and the legality helpers every placing edit uses.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Edit/FlatIdTable.h"
#include "Engine/Project/ProjectStore.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace EditorOps {

int clipIndex(const ProjectState& state, const QUuid& id) { return int(state.clips.indexOfId(id)); }
int audioIndex(const ProjectState& state, const QUuid& id) {
  return int(state.audio.indexOfId(id));
}
int motionIndex(const ProjectState& state, const QUuid& id) {
  return int(state.motions.indexOfId(id));
}

int linkedSoundIndex(const ProjectState& state, const VideoClip& clip) {
  if (!clip.linkID) return -1;
  for (int i = 0; i < state.audio.size(); ++i) {
    if (state.audio[i].linkID == clip.linkID) return i;
  }
  return -1;
}

int linkedPictureIndex(const ProjectState& state, const AudioClip& sound) {
  if (!sound.linkID) return -1;
  for (int i = 0; i < state.clips.size(); ++i) {
    if (state.clips[i].linkID == sound.linkID) return i;
  }
  return -1;
}

QList<Span> audioSpans(const ProjectState& state, qint64 track,
                       const std::optional<QUuid>& excluding) {
  QList<Span> spans;
  for (const AudioClip& a : state.audio) {
    if (a.track == track && a.id != excluding) spans.append({a.timelineStart, a.timelineEnd()});
  }
  return spans;
}

QSet<QUuid> linkedIDs(const QUuid& id, const ProjectState& state) {
  std::optional<QUuid> link;
  if (int i = clipIndex(state, id); i >= 0) link = state.clips[i].linkID;
  if (!link) {
    if (int j = audioIndex(state, id); j >= 0) link = state.audio[j].linkID;
  }
  QSet<QUuid> group{id};
  if (!link) return group;
  for (const VideoClip& c : state.clips) {
    if (c.linkID == link) group.insert(c.id);
  }
  for (const AudioClip& a : state.audio) {
    if (a.linkID == link) group.insert(a.id);
  }
  return group;
}

QSet<QUuid> linkedGroups(const QSet<QUuid>& ids, const ProjectState& state) {
  QSet<QUuid> out;
  QSet<QUuid> links;
  for (const QUuid& id : ids) {
    std::optional<QUuid> link;
    if (int i = clipIndex(state, id); i >= 0) link = state.clips.at(i).linkID;
    if (!link) {
      if (int j = audioIndex(state, id); j >= 0) link = state.audio.at(j).linkID;
    }
    out.insert(id);
    if (!link) continue;
    links.insert(*link);
  }
  if (links.isEmpty()) return out;
  const IdSetFilter wanted(links);
  for (const VideoClip& c : state.clips)
    if (c.linkID && wanted.contains(*c.linkID)) out.insert(c.id);
  for (const AudioClip& a : state.audio)
    if (a.linkID && wanted.contains(*a.linkID)) out.insert(a.id);
  return out;
}

std::optional<double> linkOffset(const QUuid& id, const ProjectState& state) {
  if (int i = clipIndex(state, id); i >= 0) {
    if (int j = linkedSoundIndex(state, state.clips[i]); j >= 0) {
      return state.audio[j].timelineStart - state.clips[i].timelineStart;
    }
  }
  if (int j = audioIndex(state, id); j >= 0) {
    if (int i = linkedPictureIndex(state, state.audio[j]); i >= 0) {
      return state.audio[j].timelineStart - state.clips[i].timelineStart;
    }
  }
  return std::nullopt;
}

bool link(const QUuid& videoID, const QUuid& audioID, ProjectStore& store) {
  const ProjectState& state = store.state();
  const int i = clipIndex(state, videoID);
  const int j = audioIndex(state, audioID);
  if (i < 0 || j < 0) return false;
  const QUuid fresh = QUuid::createUuid();
  store.mutate([&](ProjectState& s) {
    s.clips[i].linkID = fresh;
    s.audio[j].linkID = fresh;
  });
  return true;
}

bool unlink(const QUuid& id, ProjectStore& store) {
  const QSet<QUuid> group = linkedIDs(id, store.state());
  if (group.size() < 2) return false;
  store.mutate([&](ProjectState& s) {
    for (qsizetype i = 0; i < s.clips.size(); ++i)
      if (group.contains(s.clips.at(i).id)) s.clips[i].linkID.reset();
    for (qsizetype j = 0; j < s.audio.size(); ++j)
      if (group.contains(s.audio.at(j).id)) s.audio[j].linkID.reset();
  });
  return true;
}

void dropDanglingLinks(ProjectState& state) {
  // The links the sounds carry, each marked once a picture carries it too:
  // one table of the sounds' links, looked up by the pictures.
  FlatIdTable<bool> onPicture(state.audio.size());
  for (const AudioClip& a : std::as_const(state.audio)) {
    if (a.linkID) onPicture.insert(*a.linkID, false);
  }
  // Only write to arrays that change, so untouched lists stay shared.
  for (int i = 0; i < state.clips.size(); ++i) {
    const auto& l = state.clips.at(i).linkID;
    if (!l) continue;
    if (bool* marked = onPicture.find(*l))
      *marked = true;
    else
      state.clips[i].linkID.reset();
  }
  for (int i = 0; i < state.audio.size(); ++i) {
    const auto& l = state.audio.at(i).linkID;
    if (!l) continue;
    const bool* marked = onPicture.find(*l);
    if (!marked || !*marked) state.audio[i].linkID.reset();
  }
}

double legalStart(double proposed, double duration, const QList<Span>& spans) {
  double c = proposed >= 0 ? proposed : 0;  // NaN fails the test and gives 0
  for (const Span& span : spans) {
    if (!(c < span.end && span.start < c + duration)) continue;
    const double after = span.end;
    const double before = span.start - duration;
    const bool takeAfter = before < 0 || std::abs(after - proposed) < std::abs(before - proposed);
    c = takeAfter ? after : before;
  }
  return std::max(c, 0.0);
}

namespace {

// Slack of a gap's fit, seconds: rounding in the span ends does not close a
// gap of exactly the item's length.
constexpr double kFit = 1e-9;

bool overlapsAny(double start, double duration, const QList<Span>& spans) {
  return std::any_of(spans.begin(), spans.end(), [&](const Span& span) {
    return start < span.end && span.start < start + duration;
  });
}

}  // namespace

double nearestFreeStart(double proposed, double duration, const QList<Span>& spans) {
  const double quick = legalStart(proposed, duration, spans);
  if (!overlapsAny(quick, duration, spans)) return quick;
  const double asked = proposed >= 0 ? proposed : 0;  // NaN gives 0
  const double length = std::max(duration, 0.0);
  QList<Span> sorted = spans;
  std::sort(sorted.begin(), sorted.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  // Walk the gaps between the occupied stretches in time order; in each gap
  // the item fits in, the start nearest the asked time is the asked time
  // held inside the gap. The nearest of those wins, a tie going earlier.
  std::optional<double> best;
  auto consider = [&](double from, double to) {  // a gap [from, to]
    if (to - from + kFit < length) return;
    const double start = std::clamp(asked, from, std::max(from, to - length));
    if (!best || std::abs(start - asked) < std::abs(*best - asked)) best = start;
  };
  double free = 0;  // the end of everything before the current gap
  for (const Span& span : std::as_const(sorted)) {
    if (span.start > free) consider(free, span.start);
    free = std::max(free, span.end);
    if (best && free - asked > std::abs(*best - asked)) break;  // nothing nearer is left
  }
  consider(free, std::numeric_limits<double>::infinity());
  return *best;
}

QList<Span> mergedSpans(QList<Span> spans) {
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  QList<Span> merged;
  for (const Span& span : std::as_const(spans)) {
    if (!merged.isEmpty() && span.start <= merged.last().end + kTouch) {
      merged.last().end = std::max(merged.last().end, span.end);
    } else {
      merged.append(span);
    }
  }
  return merged;
}

int freeAudioTrack(double start, double duration, int from, const ProjectState& state) {
  if (from >= 8) return kLastTrack;
  return openAudioTrack(start, duration, from, state).value_or(kLastTrack);
}

std::optional<GroupClamp> clampGroupDelta(const QSet<QUuid>& ids, double deltaSeconds,
                                          int videoTrackDelta, int audioTrackDelta,
                                          const ProjectState& state) {
  GroupClamp clamp;
  for (const QUuid& id : ids) {
    if (!isItemLocked(state, id)) clamp.movable.insert(id);
  }
  if (clamp.movable.isEmpty()) return std::nullopt;

  double earliest = std::numeric_limits<double>::max();
  forEachWithId(state.clips, clamp.movable, [&](const VideoClip& c) {
    earliest = std::min(earliest, c.timelineStart);
    clamp.vTracks.include(c.track);
  });
  forEachWithId(state.motions, clamp.movable, [&](const MotionClip& m) {
    earliest = std::min(earliest, m.timelineStart);
    clamp.vTracks.include(m.track);
  });
  forEachWithId(state.audio, clamp.movable, [&](const AudioClip& a) {
    earliest = std::min(earliest, a.timelineStart);
    clamp.aTracks.include(a.track);
  });
  clamp.vDelta = videoTrackDelta;
  if (!clamp.vTracks.isEmpty()) {
    clamp.vDelta = std::min(std::max<qint64>(videoTrackDelta, -clamp.vTracks.min),
                            kLastTrack - clamp.vTracks.max);
  }
  clamp.aDelta = audioTrackDelta;
  if (!clamp.aTracks.isEmpty()) {
    const qint64 top = std::min(state.audioTrackCount, kLastTrack);
    clamp.aDelta =
        std::min(std::max<qint64>(audioTrackDelta, -clamp.aTracks.min), top - clamp.aTracks.max);
  }
  clamp.delta = deltaSeconds <= -earliest ? -earliest : deltaSeconds;
  return clamp;
}

}  // namespace EditorOps
