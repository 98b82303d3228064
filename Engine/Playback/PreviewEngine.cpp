#include "Engine/Playback/PreviewEngine.h"

#include "Engine/Model/FrameGrid.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Platform/Image/PixelOps.h"
#include "Platform/Uptime.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

constexpr double kPausedPoll = 0.033;
constexpr double kLongestRunningWait = 0.008;
constexpr double kShortestWait = 0.0005;
constexpr double kBehind = 0.5;  // the stream window, seconds behind and ahead of the playhead
constexpr double kAhead = 1.5;
constexpr int kIdleStreamsKept = 3;
constexpr double kIdleStreamSeconds = 10.0;
// While a layer catches up to a far target (a jump into a long group of
// pictures) its stream hands out a nearer stand-in with nearly every
// picture it decodes. A frame that only swaps the stand-ins of a frame
// already shown with stand-ins waits this long after that present, so the
// composing leaves the cores to the decoders; a new frame, a forced one and
// the exact one present at once.
constexpr double kStandInRefresh = 0.1;

bool sameBuffer(const VideoFrame& a, const VideoFrame& b) {
  return a.frame.get() == b.frame.get() && a.image.cacheKey() == b.image.cacheKey();
}

double roundHalfAway(double v) { return std::round(v); }  // std::round rounds halves away from 0

// Whether `layer` hides everything below it: opaque, unramped, normal
// blend, a picture of the canvas's orientation without blur or unknown
// effects, unrotated and scaled so that it reaches every edge.
bool coversFrame(const PreviewTimeline::Layer& layer, QSizeF display, QSize render) {
  if (layer.opacityRamp || !(layer.opacity >= 0.999) || layer.blendMode != BlendMode::normal)
    return false;
  const double dw = display.width(), dh = display.height();
  const double W = render.width(), H = render.height();
  if (!(dw > 1 && dh > 1 && W > 1 && H > 1)) return false;
  if ((dh > dw) != (H > W)) return false;
  for (const ClipEffect& e : layer.effects)
    if (e.kind == ClipEffect::Kind::blur || e.kind == ClipEffect::Kind::unknown) return false;
  if (!layer.transform) return true;
  const ClipTransform& t = *layer.transform;
  if (t.ramp || (t.keyframes && !t.keyframes->isEmpty()) || t.rotateDeg != 0) return false;
  const double f = std::max(W / dw, H / dh);
  const double k = std::max(t.scale, 0.01);
  return dw * f * k / 2 - std::abs(t.x) * W >= W / 2 - 0.5 &&
         dh * f * k / 2 - std::abs(t.y) * H >= H / 2 - 0.5;
}

}  // namespace

PreviewEngine::PreviewEngine(Options options) {
  if (!options.renderThread) return;
  thread_ = QThread::create([this] { loop(); });
  thread_->setObjectName(QStringLiteral("com.qor.video.preview"));
  thread_->setStackSize(1u << 20);
  thread_->start(QThread::HighestPriority);
}

PreviewEngine::~PreviewEngine() {
  stopped_ = true;
  wake();
  if (thread_) {
    thread_->wait();
    delete thread_;
  }
  QList<StreamPtr> streams;
  {
    std::lock_guard guard(lock_);
    streams = streams_.values();
    streams_.clear();
  }
  for (const StreamPtr& s : streams) s->invalidate();
}

// ---- outside writers

void PreviewEngine::update(const ProjectState& state) {
  // Subject mattes the document needs are baked in the background.
  SubjectMaskCache::shared().ensureBaked(state);
  PreviewTimeline next = PreviewTimeline::make(state, services());
  {
    std::lock_guard guard(lock_);
    timeline_ = std::move(next);
    dirty_ = true;
  }
  wake();
}

void PreviewEngine::setServices(RenderServices services) {
  auto made = std::make_shared<const RenderServices>(std::move(services));
  std::lock_guard guard(lock_);
  services_ = std::move(made);
}

std::shared_ptr<const RenderServices> PreviewEngine::services() const {
  std::lock_guard guard(lock_);
  return services_;
}

void PreviewEngine::invalidateMedia() {
  QList<StreamPtr> taken;
  {
    std::lock_guard guard(lock_);
    taken = streams_.values();
    streams_.clear();
    dirty_ = true;
  }
  for (const StreamPtr& s : taken) s->invalidate();
  wake();
}

void PreviewEngine::setSurface(std::shared_ptr<PreviewSurface> surface) {
  {
    std::lock_guard guard(lock_);
    surface_ = std::move(surface);
    dirty_ = true;
  }
  wake();
}

std::shared_ptr<PreviewSurface> PreviewEngine::surface() const {
  std::lock_guard guard(lock_);
  return surface_;
}

void PreviewEngine::markDirty() {
  {
    std::lock_guard guard(lock_);
    dirty_ = true;
  }
  wake();
}

bool PreviewEngine::isDirty() const {
  std::lock_guard guard(lock_);
  return dirty_;
}

void PreviewEngine::setTimeline(PreviewTimeline timeline) {
  {
    std::lock_guard guard(lock_);
    timeline_ = std::move(timeline);
    dirty_ = true;
  }
  wake();
}

PreviewEngine::StepReport PreviewEngine::renderOnce() {
  StepReport report;
  if (!thread_) step(&report);
  return report;
}

PreviewTimeline PreviewEngine::timeline() const {
  std::lock_guard guard(lock_);
  return timeline_;
}

int PreviewEngine::openStreams() const {
  std::lock_guard guard(lock_);
  return int(streams_.size());
}

void PreviewEngine::wake() { wake_.release(); }

// ---- timing

PreviewEngine::Tick PreviewEngine::frameAt(double t, double rate, double fps) {
  Tick k;
  k.probe = rate > 0 ? t + 1.0 / 120 : rate < 0 ? t - 1.0 / 120 : t;
  // The export's frame of the same index (its grid for the same rate).
  const FrameGrid grid = FrameGrid::of(fps);
  k.index = grid.frameAt(k.probe);
  k.seconds = std::max(0.0, grid.seconds(k.index));
  return k;
}

double PreviewEngine::waitAfter(const Tick& k, double rate, double fps) {
  if (rate == 0) return kPausedPoll;
  const double w = rate > 0 ? (double(k.index + 1) / fps - k.probe) / std::abs(rate)
                            : (k.probe - double(k.index) / fps) / std::abs(rate);
  return w >= kShortestWait ? std::min(w, kLongestRunningWait) : kShortestWait;
}

// ---- the render thread

void PreviewEngine::loop() {
  while (!stopped_.load()) {
    const double wait = step();
    if (stopped_.load()) break;
    (void)wake_.try_acquire_for(std::chrono::microseconds(std::llround(wait * 1e6)));
  }
}

double PreviewEngine::step(StepReport* report) {
  const PlaybackClock::Reading now = clock_.now();
  const double rate = now.rate;
  PreviewTimeline timeline;
  std::shared_ptr<PreviewSurface> surface;
  bool force;
  {
    std::lock_guard guard(lock_);
    timeline = timeline_;
    surface = surface_;
    force = dirty_;
    if (surface) dirty_ = false;  // without a surface the change is still to show
  }
  // A small drawable decodes the half-size proxies.
  if (surface) timeline.useHalfProxiesFor(surface->drawableSize());
  const double fps = timeline.frameRate;
  const Tick tick = frameAt(now.time, rate, fps);

  if (rate == 0 && lastRate_ != 0) {
    wantsFullQualityFrame_ = true;
    force = true;
  }
  lastRate_ = rate;
  if (rate == 0) {
    if (adaptive_.paused()) force = true;
    if (wantsFullQualityFrame_) {
      wantsFullQualityFrame_ = false;
      force = true;
    }
  }

  manageStreams(timeline, tick.seconds, rate);
  QList<QorLayer> layers;
  std::vector<VideoFrame> buffers;
  bool exact = true;  // every layer its own source picture
  gather(timeline, tick.seconds, rate, layers, buffers, exact);

  bool unchanged =
      !force && tick.index == lastFrameIndex_ && buffers.size() == lastPresentedBuffers_.size();
  for (size_t i = 0; unchanged && i < buffers.size(); ++i)
    unchanged = sameBuffer(buffers[i], lastPresentedBuffers_[i]);
  const bool standInAgain = !force && !exact && !lastPresentedExact_ &&
                            tick.index == lastFrameIndex_ &&
                            Uptime::now() - lastPresentUptime_ < kStandInRefresh;
  if (surface && !unchanged && !standInAgain) {
    const double began = Uptime::now();
    present(layers, buffers, timeline, tick.seconds, *surface);
    const double ended = Uptime::now();
    adaptive_.adapt(ended - began, rate, fps, ended);
    lastFrameIndex_ = tick.index;
    lastPresentedExact_ = exact;
    lastPresentUptime_ = ended;
    if (report) {
      report->presented = true;
      report->exact = exact;
    }
    lastPresentedBuffers_ = std::move(buffers);
  }
  if (report) report->index = tick.index;
  headroom_ = adaptive_.quality().headroom;
  return waitAfter(tick, rate, fps);
}

void PreviewEngine::manageStreams(const PreviewTimeline& timeline, double s, double rate) {
  const double from = rate >= 0 ? s - kBehind : s - kAhead;
  const double to = rate >= 0 ? s + kAhead : s + kBehind;
  QList<StreamPtr> removed;
  {
    std::lock_guard guard(lock_);
    QSet<Key> needed;
    for (const PreviewTimeline::Layer& l : timeline.layers) {
      if (!(l.end > from && l.start < to)) continue;
      needed.insert(l.key);
      StreamPtr& stream = streams_[l.key];
      if (!stream) stream = VideoStream::create(l.key.url);
      if (s >= l.end || s < l.start) {
        const double at = rate < 0 ? l.end - 1.0 / timeline.frameRate : l.start;
        stream->prefetch(l.sourceTime(at));
      }
    }
    struct Idle {
      Key key;
      double used;
    };
    QList<Idle> idle;
    for (auto it = streams_.cbegin(); it != streams_.cend(); ++it)
      if (!needed.contains(it.key())) idle.append({it.key(), it.value()->lastUsedUptime()});
    std::sort(idle.begin(), idle.end(),
              [](const Idle& a, const Idle& b) { return a.used > b.used; });
    const double now = Uptime::now();
    for (qsizetype i = 0; i < idle.size(); ++i) {
      if (i < kIdleStreamsKept && now - idle[i].used <= kIdleStreamSeconds) continue;
      removed.append(streams_.take(idle[i].key));
    }
    // Streams nobody asked for a while (layers hidden below a full-frame
    // one) keep one picture and close their decoders; those of clips the
    // window has left do so at once (a scrub leaves a clip at every few
    // ticks, and each open decoder holds its pictures and threads).
    for (auto it = streams_.cbegin(); it != streams_.cend(); ++it)
      it.value()->parkIfUnused(needed.contains(it.key()) ? VideoStream::kParkedRestSeconds : 0);
  }
  for (const StreamPtr& r : removed) r->invalidate();
}

void PreviewEngine::gather(const PreviewTimeline& timeline, double s, double rate,
                           QList<QorLayer>& layers, std::vector<VideoFrame>& buffers, bool& exact) {
  QList<const PreviewTimeline::Layer*> visible;
  for (const PreviewTimeline::Layer& l : timeline.layers)
    if (l.start <= s && s < l.end) visible.append(&l);
  if (visible.isEmpty()) return;
  std::stable_sort(visible.begin(), visible.end(),
                   [](const auto* a, const auto* b) { return a->zIndex < b->zIndex; });
  std::vector<StreamPtr> paired;
  {
    std::lock_guard guard(lock_);
    for (const auto* l : visible) paired.push_back(streams_.value(l->key));
  }
  qsizetype first = 0;
  for (qsizetype i = visible.size() - 1; i >= 0; --i)
    if (paired[i] && coversFrame(*visible[i], paired[i]->displaySize(), timeline.renderSize)) {
      first = i;
      break;
    }
  for (qsizetype i = first; i < visible.size(); ++i) {
    const PreviewTimeline::Layer& l = *visible[i];
    const StreamPtr& stream = paired[i];
    QorLayer q;
    q.trackID = int32_t(i - first + 1);
    q.grade = l.grade;
    q.effects = l.effects;
    q.zIndex = l.zIndex;
    q.blendMode = l.blendMode;
    q.transform = l.transform;
    q.sourceURL = l.sourceURL;
    q.sourceStart = l.sourceStart;
    q.opacity = l.opacityRamp;
    q.baseOpacity = l.opacity;
    q.clipStart = l.clipStart;
    q.clipSpeed = l.speed;
    if (stream) q.preferredTransform = stream->preferredTransform();
    layers.append(q);
    VideoStream::Answer got =
        stream ? stream->answer(l.sourceTime(s), rate) : VideoStream::Answer{};
    exact = exact && got.exact;
    buffers.push_back(std::move(got.picture));
  }
}

void PreviewEngine::present(const QList<QorLayer>& layers, const std::vector<VideoFrame>& buffers,
                            const PreviewTimeline& timeline, double seconds,
                            PreviewSurface& surface) {
  const QSize d = surface.drawableSize();
  const QSize render = timeline.renderSize;
  if (d.width() < 1 || d.height() < 1 || render.isEmpty()) return;
  const double scale =
      std::min(double(d.width()) / render.width(), double(d.height()) / render.height());

  // A drawable smaller than the programme is composed at the fitted size
  // directly (layer places are canvas fractions), which is the same
  // picture as composing full size and scaling, for less work.
  QSize canvas = render;
  if (scale < 0.999) {
    canvas = QSize(std::max(1, int(std::lround(render.width() * scale))),
                   std::max(1, int(std::lround(render.height() * scale))));
  }
  QHash<int32_t, VideoFrame> byTrack;
  for (qsizetype i = 0; i < layers.size(); ++i) byTrack.insert(layers[i].trackID, buffers[i]);
  const QImage image = FrameComposer::compose(
      layers, timeline.motions, canvas, seconds, adaptive_.quality(), false,
      [&byTrack](const QorLayer& l) { return byTrack.value(l.trackID); }, *timeline.services);
  if (image.isNull()) return;

  if (image.size() == d) {
    surface.present(image);
    return;
  }
  const QSizeF extent = scale > 1.001 ? QSizeF(render) * scale : QSizeF(image.size());
  const double x = roundHalfAway((d.width() - extent.width()) * 0.5);
  const double y = roundHalfAway((d.height() - extent.height()) * 0.5);
  QImage out = Pixels::solid(d, Qt::black);
  Pixels::drawOver(
      out, image,
      QTransform::fromScale(extent.width() / image.width(), extent.height() / image.height()) *
          QTransform::fromTranslate(x, y));
  surface.present(out);
}
