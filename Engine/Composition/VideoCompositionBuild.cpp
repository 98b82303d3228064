// The video composition: segments between layer boundaries, each with its
// visible footage layers (the occluded ones cut away) and the placements of
// the motion clips on enabled video tracks.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/DocumentQueries.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace CompositionBuilder {
namespace {

constexpr int32_t kTimescale = 600;

int64_t tick(double seconds) { return int64_t(std::llround(seconds * kTimescale)); }

QList<ClipEffect> keptEffects(const VideoClip& clip) {
  QList<ClipEffect> out;
  for (const ClipEffect& e : clip.effects)
    if (!e.isNoOp()) out.append(e);
  return out;
}

QorLayer makeLayer(const PlacedLayer& l, const VideoClip* clip) {
  QorLayer q;
  q.trackID = l.trackID;
  q.preferredTransform = l.preferredTransform;
  q.zIndex = l.zIndex;
  if (l.opacityRamp)
    q.opacity = QorLayer::OpacityRamp{l.start, l.end, l.opacityRamp->from, l.opacityRamp->to};
  q.clipStart = l.start;
  if (clip) {
    q.grade = clip->grade;
    q.effects = keptEffects(*clip);
    q.baseOpacity = std::isnan(clip->opacity) ? 0.0 : std::clamp(clip->opacity, 0.0, 1.0);
    q.blendMode = clip->blendMode;
    if (clip->transform && !clip->transform->isIdentity()) q.transform = clip->transform;
    q.clipSpeed = clip->playRate();
    if (!clip->sourceURL.isEmpty()) q.sourceURL = clip->sourceURL;
    q.sourceStart = l.sourceStart.value_or(clip->sourceStart);
  }
  return q;
}

// One placement per motion clip on an enabled track, in list order; every
// placement can resolve any library asset of the project.
QList<QorMotionPlacement> motionPlacements(const ProjectState& state, bool exact) {
  QHash<QString, QUrl> assetURLs;
  for (const MediaAsset& a : state.library) assetURLs.insert(uuidText(a.id), a.url);
  QList<QorMotionPlacement> out;
  for (const MotionClip& m : state.motions) {
    if (state.disabledVideoTracks.contains(m.track)) continue;
    QorMotionPlacement p;
    p.assetURLs = assetURLs;
    p.spec = std::make_shared<const MotionSpec>(m.spec);
    p.start = m.timelineStart;
    p.end = m.timelineStart + m.duration();
    p.zIndex = double(m.track) + 0.5;
    p.exact = exact;
    p.behindSubject = m.behindSubject;
    out.append(p);
  }
  return out;
}

}  // namespace

bool coversFrame(const PlacedLayer& layer, const VideoClip* clip, QSize canvas) {
  const double W = canvas.width();
  const double H = canvas.height();
  if (clip) {
    if (!(clip->opacity >= 0.999)) return false;
    if (clip->blendMode != BlendMode::normal) return false;
  }
  if (layer.opacityRamp) return false;
  const double dw = layer.displaySize.width();
  const double dh = layer.displaySize.height();
  if (!(dw > 1 && dh > 1 && W > 1 && H > 1)) return false;
  if ((H > W) != (dh > dw)) return false;
  if (!clip) return true;
  for (const ClipEffect& e : clip->effects)
    if (!e.isNoOp() && (e.kind == ClipEffect::Kind::blur || e.kind == ClipEffect::Kind::unknown))
      return false;
  if (!clip->transform || clip->transform->isIdentity()) return true;
  const ClipTransform& t = *clip->transform;
  if (t.ramp || (t.keyframes && !t.keyframes->isEmpty()) || t.rotateDeg != 0) return false;
  const double f = std::max(W / dw, H / dh);
  const double s = std::max(t.scale, 0.01);
  return dw * f * s / 2 - std::abs(t.x) * W >= W / 2 - 0.5 &&
         dh * f * s / 2 - std::abs(t.y) * H >= H / 2 - 0.5;
}

QorInstructionPtr VideoComposition::instructionAt(const MediaTime& t) const {
  // Instructions are contiguous and in time order: binary search on starts.
  auto it = std::upper_bound(
      instructions.begin(), instructions.end(), t,
      [](const MediaTime& time, const QorInstructionPtr& i) { return time < i->timeRange.start; });
  if (it == instructions.begin()) return nullptr;
  const QorInstructionPtr& found = *(it - 1);
  return t < found->timeRange.end() ? found : nullptr;
}

std::optional<VideoComposition> makeVideoComposition(const QList<PlacedLayer>& layout,
                                                     const ProjectState& state,
                                                     std::optional<QSize> renderSize, bool exact) {
  if (layout.isEmpty()) return std::nullopt;
  const QSize canvas = renderSize.value_or(canvasRatioRenderSize(state.ratio).toSize());

  QHash<QUuid, const VideoClip*> clips;
  for (const VideoClip& c : state.clips) clips.insert(c.id, &c);
  auto clipOf = [&](const PlacedLayer& l) { return clips.value(l.clipID, nullptr); };

  double lastEnd = 0;
  for (const PlacedLayer& l : layout) lastEnd = std::max(lastEnd, l.end);
  const double E = std::max(lastEnd, DocumentQueries::totalDuration(state)) + 1.0;
  const QList<QorMotionPlacement> motions = motionPlacements(state, exact);

  std::set<int64_t> bounds{0, tick(E)};
  for (const PlacedLayer& l : layout) {
    bounds.insert(tick(l.start));
    bounds.insert(tick(l.end));
  }

  VideoComposition vc;
  vc.layers = layout;
  vc.renderSize = canvas;
  vc.exact = exact;
  const DocumentQueries::FrameDuration fd = DocumentQueries::frameDurationRational(state);
  vc.frameDurationValue = fd.value;
  vc.frameDurationTimescale = fd.timescale;

  for (auto it = bounds.begin(); std::next(it) != bounds.end(); ++it) {
    const int64_t a = *it;
    const int64_t b = *std::next(it);
    const double m = double(a + b) / 2.0 / kTimescale;
    QList<const PlacedLayer*> active;
    for (const PlacedLayer& l : layout)
      if (l.start <= m && m < l.end) active.append(&l);
    std::stable_sort(active.begin(), active.end(), [](const PlacedLayer* x, const PlacedLayer* y) {
      return x->zIndex < y->zIndex;
    });
    qsizetype first = 0;
    for (qsizetype i = active.size() - 1; i >= 0; --i)
      if (coversFrame(*active[i], clipOf(*active[i]), canvas)) {
        first = i;
        break;
      }
    auto ins = std::make_shared<QorInstruction>();
    ins->timeRange =
        MediaTimeRange{MediaTime::make(a, kTimescale), MediaTime::make(b - a, kTimescale)};
    for (qsizetype i = first; i < active.size(); ++i)
      ins->layers.append(makeLayer(*active[i], clipOf(*active[i])));
    ins->motions = motions;
    ins->renderSize = canvas;
    ins->exact = exact;
    vc.instructions.append(std::move(ins));
  }
  return vc;
}

}  // namespace CompositionBuilder
