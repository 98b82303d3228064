// Older documents kept titles as plain text overlays; they now live as
// motion clips holding one text layer.

#include "Engine/Model/ProjectState.h"
#include "Platform/Text/Characters.h"

#include <algorithm>

namespace {

// Spans that only touch do not overlap.
bool trackOverlaps(const ProjectState& state, qint64 track, double start, double end) {
  for (const VideoClip& c : state.clips)
    if (c.track == track && c.timelineEnd() > start && end > c.timelineStart) return true;
  for (const MotionClip& m : state.motions)
    if (m.track == track && m.timelineEnd() > start && end > m.timelineStart) return true;
  return false;
}

MotionClip motionFromOverlay(const TextOverlay& overlay, CanvasRatio ratio) {
  const double renderHeight = canvasRatioRenderSize(ratio).height();
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::text;
  layer.text = overlay.content;
  layer.colorHex = overlay.colorHex;
  layer.x = overlay.x;
  layer.y = overlay.y;
  layer.sizeRel = std::min(std::max(overlay.fontSize / renderHeight, 0.01), 0.5);

  MotionClip clip;
  clip.name = Characters::first(overlay.content, 24);
  clip.prompt = overlay.content;
  clip.spec.durationSeconds = std::max(overlay.duration, 0.2);
  clip.spec.background = QStringLiteral("transparent");
  clip.spec.layers = {layer};
  clip.spec.controls = {};
  clip.spec.camera.reset();
  clip.spec.surface.reset();
  clip.spec.persistent = false;
  clip.timelineStart = overlay.start >= 0 ? overlay.start : 0;
  clip.label = ClipLabel::none;
  clip.behindSubject.reset();
  return clip;
}

}  // namespace

void migrateLegacyTexts(ProjectState& state) {
  for (const TextOverlay& overlay : std::as_const(state.texts)) {
    // The overlay's own span, without the 0.2 s floor or the clamp at 0.
    const double start = overlay.start;
    const double end = overlay.start + overlay.duration;
    qint64 track = 7;
    for (qint64 t = 1; t <= 6; ++t) {
      if (!trackOverlaps(state, t, start, end)) {
        track = t;
        break;
      }
    }
    MotionClip clip = motionFromOverlay(overlay, state.ratio);
    clip.track = track;
    state.motions.append(std::move(clip));
    state.videoTrackCount = std::max(state.videoTrackCount, track + 1);
  }
  state.texts.clear();
}
