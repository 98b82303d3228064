// Breaking a scene-structured motion clip into one clip per scene.

#include "Engine/Edit/EditorOpsInternal.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Motion/MotionScenes.h"
#include "Engine/Project/ProjectStore.h"

namespace EditorOps {

namespace {

bool overlaps(double start, double end, double otherStart, double otherEnd) {
  return start < otherEnd && otherStart < end;
}

// The first track from `from` up to 7 where [start, end) meets neither a
// scene clip already placed there nor another item of the track; else 7.
qint64 sceneTrack(double start, double end, qint64 from, const QList<MotionClip>& placed,
                  const QUuid& wholeID, const ProjectState& state) {
  for (qint64 track = std::max<qint64>(from, 0); track <= kLastTrack; ++track) {
    bool free = true;
    for (const MotionClip& p : placed)
      if (p.track == track && overlaps(start, end, p.timelineStart, p.timelineEnd())) free = false;
    for (const Span& s : occupiedSpans(state, track, wholeID))
      if (overlaps(start, end, s.start, s.end)) free = false;
    if (free) return track;
  }
  return kLastTrack;
}

}  // namespace

void splitMotionIntoScenes(const QUuid& id, ProjectStore& store) {
  const ProjectState& state = store.state();
  const int i = motionIndex(state, id);
  if (i < 0) return;
  const MotionClip whole = state.motions[i];
  const QList<MotionScenes::SceneSpec> pairs = MotionScenes::splitIntoScenes(whole.spec);
  if (pairs.size() < 2) return;

  QList<MotionClip> made;
  for (const MotionScenes::SceneSpec& pair : pairs) {
    MotionClip c;
    c.name = pair.scene.name;
    c.prompt = whole.prompt;
    c.label = whole.label;
    c.behindSubject = whole.behindSubject;
    c.spec = pair.spec;
    c.timelineStart = whole.timelineStart + pair.scene.start;
    c.track = sceneTrack(c.timelineStart, c.timelineEnd(), whole.track, made, whole.id, state);
    made.append(c);
  }
  const QList<MotionLayer> backdropLayers = MotionScenes::nonSceneLayers(whole.spec);
  if (!backdropLayers.isEmpty()) {
    MotionClip b;
    b.name = whole.name;
    b.prompt = whole.prompt;
    b.label = whole.label;
    b.timelineStart = whole.timelineStart;
    b.spec = whole.spec;
    b.spec.layers = backdropLayers;
    b.spec.controls.clear();
    b.track = int(clampTrack(whole.track));
    const auto sceneUses = [&](qint64 track) {
      for (const MotionClip& c : made)
        if (c.track == track) return true;
      return false;
    };
    while (b.track < kLastTrack && sceneUses(b.track)) ++b.track;
    made.append(b);
  }

  qint64 top = 0;
  for (const MotionClip& c : made) top = std::max(top, c.track);
  store.mutate([&](ProjectState& s) {
    s.motions.removeIf([&](const MotionClip& m) { return m.id == whole.id; });
    s.motions.append(made);
    s.videoTrackCount = std::max<qint64>(s.videoTrackCount, top + 1);
  });
}

}  // namespace EditorOps
