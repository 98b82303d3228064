// The magnetic primary track and the tidying of empty top tracks.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Edit/FlatIdTable.h"

#include <QHash>
#include <QVarLengthArray>

#include <cmath>
#include <map>
#include <optional>

namespace EditorOps {

namespace {

struct PackEntry {
  bool isMotion = false;
  int index = 0;
  double start = 0;
  double length = 0;
};

}  // namespace

void packPrimary(ProjectState& state, PackOptions options) {
  if (!options.magnetic) return;
  if (state.lockedVideoTracks.contains(0)) return;

  QList<PackEntry> entries;
  for (int i = 0; i < state.clips.size(); ++i) {
    const VideoClip& c = state.clips.at(i);
    if (c.track == 0) entries.append({false, i, c.timelineStart, c.effectiveDuration()});
  }
  for (int i = 0; i < state.motions.size(); ++i) {
    const MotionClip& m = state.motions.at(i);
    if (m.track == 0) entries.append({true, i, m.timelineStart, m.duration()});
  }
  if (entries.isEmpty()) return;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PackEntry& a, const PackEntry& b) { return a.start < b.start; });

  // The first sound carrying each link id (linkedSoundIndex's answer), built
  // on first need: packing moves sounds but never changes their links or
  // their order, so one pass serves every clip of the track.
  std::optional<FlatIdTable<int>> firstSoundOfLink;
  const auto linkedSound = [&](const VideoClip& clip) {
    if (!clip.linkID) return -1;
    if (!firstSoundOfLink) {
      firstSoundOfLink.emplace(state.audio.size());
      // The first sound of a repeated link is the one kept.
      for (int i = 0; i < int(state.audio.size()); ++i)
        if (const auto& link = state.audio.at(i).linkID) firstSoundOfLink->insert(*link, i);
    }
    const int* sound = firstSoundOfLink->find(*clip.linkID);
    return sound ? *sound : -1;
  };

  // Track-0 transitions by time (time → index), built on first need.
  std::optional<std::multimap<double, int>> cutTransitions;

  double cursor = 0;
  for (const PackEntry& e : std::as_const(entries)) {
    const double shift = cursor - e.start;
    if (std::abs(shift) > kSmallestShift) {
      if (e.isMotion) {
        state.motions[e.index].timelineStart += shift;
      } else {
        // Read before the write, which copies the record when shared.
        const VideoClip& before = state.clips.at(e.index);
        const int j = linkedSound(before);
        const double oldEnd = before.timelineEnd();
        state.clips[e.index].timelineStart += shift;
        if (j >= 0 && !state.lockedAudioTracks.contains(state.audio.at(j).track)) {
          AudioClip& sound = state.audio[j];
          sound.timelineStart = std::max(sound.timelineStart + shift, 0.0);
        }
        // The transitions at the clip's old end follow it. The map always
        // holds every track-0 transition at its current time, so this finds
        // exactly what a scan of the whole list would.
        if (!cutTransitions) {
          cutTransitions.emplace();
          for (int t = 0; t < state.transitions.size(); ++t)
            if (state.transitions.at(t).track == 0)
              cutTransitions->emplace(state.transitions.at(t).time, t);
        }
        QVarLengthArray<int, 4> hits;
        // A range a little wider than the tolerance; the exact test decides.
        const double slack = kCutTolerance * 2;
        for (auto it = cutTransitions->lower_bound(oldEnd - slack);
             it != cutTransitions->end() && it->first <= oldEnd + slack;) {
          if (TimeTolerance::meetAtCut(it->first, oldEnd)) {
            hits.append(it->second);
            it = cutTransitions->erase(it);
          } else {
            ++it;
          }
        }
        for (int t : hits) {
          state.transitions[t].time += shift;
          cutTransitions->emplace(state.transitions.at(t).time, t);
        }
      }
    }
    cursor += e.length;
  }
  pruneOrphanTransitions(state);
}

void pruneEmptyTopTracks(ProjectState& state) {
  const auto videoTrackEmpty = [&](int track) {
    for (const VideoClip& c : std::as_const(state.clips)) {
      if (c.track == track) return false;
    }
    for (const MotionClip& m : std::as_const(state.motions)) {
      if (m.track == track) return false;
    }
    return true;
  };
  while (state.videoTrackCount > 2 && videoTrackEmpty(state.videoTrackCount - 1)) {
    state.videoTrackCount -= 1;
  }
  const auto audioTrackEmpty = [&](int track) {
    for (const AudioClip& a : std::as_const(state.audio)) {
      if (a.track == track) return false;
    }
    return true;
  };
  while (state.audioTrackCount > 2 && audioTrackEmpty(state.audioTrackCount - 1)) {
    state.audioTrackCount -= 1;
  }
  pruneOrphanTransitions(state);
}

}  // namespace EditorOps
