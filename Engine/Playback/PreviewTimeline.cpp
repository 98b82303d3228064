#include "Engine/Playback/PreviewTimeline.h"

#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Model/TimeTolerance.h"
#include "Engine/Project/DocumentQueries.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

double timelineLength(const VideoClip& c) { return c.effectiveDuration(); }

// Source URL → its proxies, each file looked up once per conversion.
class DecodeUrls {
 public:
  explicit DecodeUrls(PreviewTimeline::ProxyLookup lookup) : lookup_(std::move(lookup)) {}
  PreviewTimeline::Proxies operator()(const QUrl& source) {
    if (const auto it = memo_.constFind(source); it != memo_.constEnd()) return it.value();
    PreviewTimeline::Proxies found;
    if (lookup_) found = lookup_(source);
    memo_.insert(source, found);
    return found;
  }

 private:
  PreviewTimeline::ProxyLookup lookup_;
  QHash<QUrl, PreviewTimeline::Proxies> memo_;
};

PreviewTimeline::Layer layerOf(const VideoClip& c, uint8_t role, DecodeUrls& urls) {
  PreviewTimeline::Layer l;
  const PreviewTimeline::Proxies proxies = urls(c.sourceURL);
  l.key = {c.id, role, proxies.full.value_or(c.sourceURL)};
  if (proxies.half) l.halfURL = *proxies.half;
  l.sourceURL = c.sourceURL;
  l.sourceStart = c.sourceStart;
  l.speed = c.playRate();
  l.grade = c.grade;
  l.effects = c.activeEffects();
  l.opacity = std::isnan(c.opacity) ? 0.0 : std::clamp(c.opacity, 0.0, 1.0);
  l.blendMode = c.blendMode;
  if (c.transform && !c.transform->isIdentity()) l.transform = c.transform;
  return l;
}

}  // namespace

std::shared_ptr<const RenderServices> PreviewTimeline::standardServices() {
  // Never destroyed: a timeline may be copied while the process exits.
  static const auto* s = new std::shared_ptr<const RenderServices>(&RenderServices::standard(),
                                                                   [](const RenderServices*) {});
  return *s;
}

void PreviewTimeline::useHalfProxiesFor(QSize drawable) {
  if (std::max(drawable.width(), drawable.height()) > kHalfProxyLongSide) return;
  for (Layer& l : layers)
    if (!l.halfURL.isEmpty()) l.key.url = l.halfURL;
}

const PreviewTimeline& PreviewTimeline::empty() {
  static const PreviewTimeline e;
  return e;
}

PreviewTimeline PreviewTimeline::make(const ProjectState& state,
                                      std::shared_ptr<const RenderServices> services) {
  PreviewTimeline out;
  if (services) out.services = std::move(services);
  DecodeUrls urls(out.services->proxies);

  qint64 highest = -1;
  for (const VideoClip& c : state.clips) highest = std::max(highest, c.track);
  const qint64 tracks = std::max(state.videoTrackCount, highest + 1);
  // Each track's clips in time order, gathered once for the layers and the
  // transitions.
  QHash<qint64, QList<VideoClip>> byTrack;
  const auto clipsOn = [&](qint64 track) {
    auto found = byTrack.find(track);
    if (found == byTrack.end())
      found = byTrack.insert(track, DocumentQueries::clipsOnTrack(state, track));
    return *found;  // a shared copy
  };
  for (qint64 track = 0; track < tracks; ++track) {
    if (state.disabledVideoTracks.contains(track)) continue;
    double runningEnd = -1;
    for (const VideoClip& c : clipsOn(track)) {
      if (c.timelineStart < runningEnd - 0.005) continue;  // overlaps the clip before
      const double end = c.timelineStart + timelineLength(c);
      runningEnd = end;
      Layer l = layerOf(c, 0, urls);
      l.start = c.timelineStart;
      l.end = end;
      l.zIndex = double(track);
      l.clipStart = c.timelineStart;
      out.layers.append(l);
    }
  }

  QHash<QUrl, double> mediaDuration;
  QSet<QUrl> stills;  // a still image's handles never run out
  for (const MediaAsset& a : state.library) {
    if (!mediaDuration.contains(a.url)) mediaDuration.insert(a.url, a.duration);
    if (a.isImage) stills.insert(a.url);
  }
  const double endless = std::numeric_limits<double>::infinity();
  for (const Transition& tr : state.transitions) {
    if (state.disabledVideoTracks.contains(tr.track)) continue;
    const QList<VideoClip> onTrack = clipsOn(tr.track);
    const double T = tr.time;
    const VideoClip* out_ = nullptr;
    const VideoClip* in = nullptr;
    for (const VideoClip& c : onTrack)
      if (!out_ && TimeTolerance::meetAtCut(c.timelineStart + timelineLength(c), T)) out_ = &c;
    for (const VideoClip& c : onTrack)
      if (!in && TimeTolerance::meetAtCut(c.timelineStart, T)) in = &c;
    if (!out_ || !in || out_->id == in->id) continue;
    const double sOut = out_->playRate();
    const double sIn = in->playRate();
    const double outHandle = stills.contains(out_->sourceURL) ? endless
                             : mediaDuration.contains(out_->sourceURL)
                                 ? std::max(0.0, (mediaDuration.value(out_->sourceURL) -
                                                  out_->sourceStart - out_->sourceDuration) /
                                                     sOut)
                                 : tr.duration;
    const double inHandle =
        stills.contains(in->sourceURL) ? endless : std::max(0.0, in->sourceStart / sIn);
    const double h = std::min({inHandle, outHandle, tr.duration / 2});
    if (!(h > 0.03)) continue;  // the cut stays hard
    const double z = double(tr.track) + 0.25;

    Layer pre = layerOf(*in, 1, urls);
    pre.start = T - h;
    pre.end = T;
    pre.zIndex = z;
    pre.sourceStart = in->sourceStart - sIn * h;
    pre.clipStart = T - h;
    pre.speed = sIn;
    pre.opacityRamp = QorLayer::OpacityRamp{T - h, T, 0.0, 0.5};
    out.layers.append(pre);

    Layer post = layerOf(*out_, 2, urls);
    post.start = T;
    post.end = T + h;
    post.zIndex = z;
    post.sourceStart = out_->sourceStart + out_->sourceDuration;
    post.clipStart = T;
    post.speed = sOut;
    post.opacityRamp = QorLayer::OpacityRamp{T, T + h, 0.5, 0.0};
    out.layers.append(post);
  }

  QHash<QString, QUrl> assetURLs;
  for (const MediaAsset& a : state.library) {
    const QString id = uuidText(a.id);
    if (!assetURLs.contains(id)) assetURLs.insert(id, a.url);
  }
  for (const MotionClip& m : state.motions) {
    if (state.disabledVideoTracks.contains(m.track)) continue;
    QorMotionPlacement p;
    p.spec = std::make_shared<const MotionSpec>(m.spec);
    p.start = m.timelineStart;
    p.end = m.timelineStart + std::max(m.spec.durationSeconds, 0.2);
    p.zIndex = double(m.track) + 0.5;
    p.assetURLs = assetURLs;
    p.exact = false;
    p.behindSubject = m.behindSubject;
    out.motions.append(p);
  }

  out.renderSize = canvasRatioRenderSize(state.ratio).toSize();
  out.frameRate = std::isnan(state.frameRate) ? 1.0 : std::clamp(state.frameRate, 1.0, 120.0);
  out.duration = DocumentQueries::totalDuration(state);
  return out;
}

size_t qHash(const PreviewTimeline::Layer::Key& key, size_t seed) {
  return qHashMulti(seed, key.clipID, key.role, key.url);
}
