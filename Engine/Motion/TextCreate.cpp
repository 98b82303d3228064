#include "Engine/Motion/TextCreate.h"

#include "Engine/Edit/EditorOps.h"

#include <algorithm>

namespace TextCreate {

qint64 titleTrack(const ProjectState& state) {
  const qint64 preferred = std::clamp<qint64>(state.videoTrackCount - 1, 1, 7);
  if (!state.lockedVideoTracks.contains(preferred)) return preferred;
  for (qint64 track = 1; track <= 7; ++track)
    if (!state.lockedVideoTracks.contains(track)) return track;
  return preferred;
}

MotionClip titleClip(const QString& content, double atSeconds, const ProjectState& state) {
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::text;
  layer.text = content;
  layer.sizeRel = 1.0 / 9.0;  // 120 pixels on a frame 1080 high
  layer.y = 0.42;             // large titles sit a little above the centre

  MotionClip clip;
  clip.name = content.left(24);
  clip.prompt = content;
  clip.spec.durationSeconds = 4;
  clip.spec.background = QStringLiteral("transparent");
  clip.spec.layers = {layer};
  clip.spec.persistent = false;
  clip.track = titleTrack(state);
  clip.label = ClipLabel::none;
  clip.timelineStart =
      EditorOps::legalStart(std::max(atSeconds, 0.0), clip.duration(),
                            DocumentQueries::occupiedSpans(state, clip.track, clip.id));
  return clip;
}

}  // namespace TextCreate
