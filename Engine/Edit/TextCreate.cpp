#include "Engine/Edit/TextCreate.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/TextStyles/TextStyles.h"

#include <algorithm>

namespace TextCreate {

std::optional<qint64> titleTrack(const ProjectState& state) {
  const qint64 preferred = std::clamp<qint64>(state.videoTrackCount - 1, 1, 7);
  if (!state.lockedVideoTracks.contains(preferred)) return preferred;
  for (qint64 track = 1; track <= 7; ++track)
    if (!state.lockedVideoTracks.contains(track)) return track;
  return std::nullopt;
}

std::optional<MotionClip> titleClip(const QString& content, double atSeconds,
                                    const ProjectState& state) {
  const std::optional<qint64> track = titleTrack(state);
  if (!track) return std::nullopt;

  MotionLayer layer;
  layer.kind = MotionLayer::Kind::text;
  layer.text = content;
  layer.sizeRel = 1.0 / 9.0;  // 120 pixels on a frame 1080 high

  const double canvasHeight = state.ratio == CanvasRatio::vertical ? 1920 : 1080;
  bool styled = false;
  if (const auto id = TextStyles::defaultStyleID(std::nullopt, canvasHeight, content)) {
    if (const auto style = TextStyles::style(*id)) {
      TextStyles::apply(*style, layer, canvasHeight);
      styled = true;
    }
  }
  // Large titles sit a little above the centre unless the style placed them.
  if ((!styled || layer.sizeRel > 0.08) && layer.y == 0.5) layer.y = 0.42;

  MotionClip clip;
  clip.name = content.left(24);
  clip.prompt = content;
  clip.spec.durationSeconds = 4;
  clip.spec.background = QStringLiteral("transparent");
  clip.spec.layers = {layer};
  clip.spec.persistent = false;
  clip.track = *track;
  clip.label = ClipLabel::none;
  // The nearest start that overlaps nothing, the spans taken in time order,
  // from the frame nearest the time asked for: a title starts on a frame.
  clip.timelineStart = EditorOps::nearestFreeStart(
      FrameGrid::of(state).snapWithin(atSeconds, FrameGrid::kLongest), clip.duration(),
      DocumentQueries::occupiedSpans(state, clip.track, clip.id));
  return clip;
}

QString noFreeTrackMessage() {
  return QStringLiteral("Tracks 1 to 7 are all locked: unlock one to add a title");
}

}  // namespace TextCreate
