#include "Engine/Playback/VideoStream.h"

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/SampleDecoder.h"
#include "Platform/ProcessMemory.h"
#include "Platform/SystemMemory.h"
#include "Platform/Uptime.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

constexpr double kStallSeconds = 1.25;
constexpr double kParkedFillDelay = 0.12;
constexpr double kBackoffSeconds = 0.5;
constexpr double kRetryLoadAfter = 3.0;
constexpr double kNearestWithin = 2.0;
constexpr int kWindowFrames = 24;
constexpr int kCoveredWindows = 64;
constexpr int kMaxRunSteps = 600;

// Process-wide state is never destroyed: workers and the pressure watch
// may still run while the process exits.
std::mutex& settingsLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::function<double()>& uptimeSource() {
  static auto* f = new std::function<double()>(&Uptime::now);
  return *f;
}
std::optional<qint64>& budgetOverride() {
  static auto* b = new std::optional<qint64>;
  return *b;
}
std::atomic<bool> underPressure{false};

double now() {
  std::function<double()> f;
  {
    std::lock_guard g(settingsLock());
    f = uptimeSource();
  }
  return f();
}

// Every live stream, for memory-pressure trims.
std::mutex& registryLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<std::weak_ptr<VideoStream>>& registry() {
  static auto* r = new std::vector<std::weak_ptr<VideoStream>>;
  return *r;
}

// What the stream pool's threads do when the last of them has ended: hand
// the heap's free pages back (the decoders' pictures and codec state freed
// in their arenas stay resident otherwise).
std::function<void()>& idleRelease() {
  static auto* f = new std::function<void()>(&ProcessMemory::releaseFreeHeap);
  return *f;
}
std::atomic<int> liveThreads{0};

// Counts the pool's live threads: made with a thread's first job, gone
// when the thread ends (kPoolExpiryMs after its last job).
struct PoolThreadMark {
  PoolThreadMark() { liveThreads.fetch_add(1); }
  ~PoolThreadMark() {
    if (liveThreads.fetch_sub(1) != 1) return;
    VideoStream::poolIdled();
    std::function<void()> release;
    {
      std::lock_guard g(settingsLock());
      release = idleRelease();
    }
    if (release) release();
  }
};
void markPoolThread() { thread_local PoolThreadMark mark; }

// Decoders of parked streams still to be closed on the pool; the last
// close hands the heap's free pages back.
std::atomic<int> parkedCloses{0};

// Runs the streams' loads and workers ("com.qor.video.stream"), apart from
// the application's shared pool: VideoStream::poolThreadLimit() threads,
// each ending kPoolExpiryMs after its last job; when the last has ended
// the heap's free pages go back to the system. A named pool: at teardown,
// before the application's picture readers and plugins go, queued jobs are dropped
// and the running ones (a load or a few pictures each) are waited for: a
// load still reading a header then would crash the quitting process.
WorkerPool& streamPool() {
  static WorkerPool& pool = [] -> WorkerPool& {
    WorkerPool& made = Workers::named(QStringLiteral("com.qor.video.stream"),
                                      VideoStream::poolThreadLimit(), QThread::InheritPriority);
    made.setIdleExpiry(VideoStream::kPoolExpiryMs);
    return made;
  }();
  return pool;
}

// `job` on the stream pool, its thread counted.
template <class F>
void startOnPool(F&& job) {
  streamPool().start([job = std::forward<F>(job)]() mutable {
    markPoolThread();
    job();
  });
}

}  // namespace

// ---- creation, accessors, budget

VideoStream::VideoStream(QUrl url) : url_(std::move(url)) {
  lastProgressUptime_ = now();
  lastUsedUptime_ = lastProgressUptime_;
  lastRequestUptime_ = lastProgressUptime_;
}

std::shared_ptr<VideoStream> VideoStream::create(QUrl url) {
  std::shared_ptr<VideoStream> s(new VideoStream(std::move(url)));
  {
    std::lock_guard g(registryLock());
    auto& r = registry();
    std::erase_if(r, [](const std::weak_ptr<VideoStream>& w) { return w.expired(); });
    r.push_back(s);
  }
  static std::once_flag watching;
  std::call_once(watching, [] { SystemMemory::watchPressure(&VideoStream::memoryPressureEvent); });
  return s;
}

VideoStream::~VideoStream() = default;

AffineTransform VideoStream::preferredTransform() const {
  std::lock_guard g(lock_);
  return preferredTransform_;
}

QSizeF VideoStream::displaySize() const {
  std::lock_guard g(lock_);
  return displaySize_;
}

double VideoStream::lastUsedUptime() const {
  std::lock_guard g(lock_);
  return lastUsedUptime_;
}

VideoStream::LoadState VideoStream::loadState() const {
  std::lock_guard g(lock_);
  return loadState_;
}

void VideoStream::setBudgetOverride(std::optional<qint64> bytes) {
  std::lock_guard g(settingsLock());
  budgetOverride() = bytes;
}

void VideoStream::setUptimeSource(std::function<double()> uptime) {
  std::lock_guard g(settingsLock());
  uptimeSource() = uptime ? std::move(uptime) : std::function<double()>(&Uptime::now);
}

qint64 VideoStream::budgetBytes() {
  qint64 budget;
  {
    std::lock_guard g(settingsLock());
    budget = budgetOverride().value_or(-1);
  }
  if (budget < 0) {
    budget = std::clamp<qint64>(SystemMemory::physicalBytes() * 6 / 100, 201326592, 1073741824);
  }
  return underPressure.load() ? budget >> 2 : budget;
}

void VideoStream::memoryPressureEvent(bool pressed) {
  underPressure = pressed;
  std::vector<std::shared_ptr<VideoStream>> live;
  {
    std::lock_guard g(registryLock());
    for (const auto& w : registry())
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  if (!pressed) return;
  for (const auto& s : live) {
    std::lock_guard g(s->lock_);
    s->trimToBudgetLocked();
  }
}

int VideoStream::poolThreadLimit() { return std::max(2, QThread::idealThreadCount()); }

int VideoStream::poolThreadsAlive() { return liveThreads.load(); }

int VideoStream::decoderThreads() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

void VideoStream::poolIdled() {
  std::vector<std::shared_ptr<VideoStream>> live;
  {
    std::lock_guard g(registryLock());
    for (const auto& w : registry())
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  std::vector<std::shared_ptr<SampleDecoder>> closing;  // closed outside the locks
  for (const auto& s : live) {
    std::lock_guard g(s->lock_);
    if (s->working_) continue;
    s->restLocked();
    if (s->decoder_) closing.push_back(std::move(s->decoder_));
  }
}

void VideoStream::restLocked() {
  cursor_ = false;
  // A parked stream holds only its target's picture and the next: resting
  // takes nothing from it.
  if (parkedAt_) return;
  const double tl = tol();
  // The picture before the target that the parked check looks for stays,
  // so a paused preview asking again decodes nothing behind it.
  const double target = reachableLocked(target_);
  const double from = target - (kWindowFrames / 2 + 1) * frameDuration_ - tl;
  const double to = std::max(head_, target) + tl;
  // So does the picture that shows the target, however early it starts: a
  // still's one picture at 0 s, or a long picture of a variable-rate file.
  const int shown = lastAtOrBeforeLocked(target_);
  const int kept = isExactLocked(shown, target_) ? shown : -1;
  bool dropped = false;
  for (int i = int(frames_.size()) - 1; i >= 0; --i)
    if (i != kept && (frames_[i].pts < from || frames_[i].pts > to)) {
      removeAtLocked(i);
      dropped = true;
    }
  // What was decoded behind the window is gone: reverse play decodes it anew.
  if (dropped) backFloor_ = -1;
}

void VideoStream::setIdleRelease(std::function<void()> release) {
  std::lock_guard g(settingsLock());
  idleRelease() =
      release ? std::move(release) : std::function<void()>(&ProcessMemory::releaseFreeHeap);
}

double VideoStream::tol() const { return std::min(frameDuration_ * 0.25, 0.002); }

// ---- loading

bool VideoStream::ensureLoadedLocked() {
  switch (loadState_) {
    case LoadState::ready:
      return true;
    case LoadState::loading:
      return false;
    case LoadState::failed:
      if (now() - failedAt_ <= kRetryLoadAfter) return false;
      break;
    case LoadState::idle:
      break;
  }
  loadState_ = LoadState::loading;
  std::weak_ptr<VideoStream> weak = weak_from_this();
  const uint64_t g = generation_;
  const QUrl url = url_;
  startOnPool([weak, g, url] {
    if (weak.expired()) return;
    const MediaAssetPtr asset = AssetCache::asset(url);
    // The file's video track, or a still image's one picture without end.
    const std::optional<AssetTrack> track = asset->videoTrack();
    auto self = weak.lock();
    if (!self) return;
    if (!track) {
      self->loaded(g, std::nullopt, 0, 0, {}, {});
      return;
    }
    const AssetTrack& t = *track;
    const auto& props = asset->load().value();
    const double duration = !t.timeRange.duration.isNumeric() && t.onePicture
                                ? std::numeric_limits<double>::infinity()
                            : props.duration.isNumeric() ? props.duration.seconds()
                                                         : 0.0;
    double fd = 1.0 / 30;
    if (t.minFrameDuration.isNumeric() && t.minFrameDuration.seconds() > 0.001)
      fd = t.minFrameDuration.seconds();
    else if (t.nominalFrameRate > 1)
      fd = 1.0 / t.nominalFrameRate;
    const QSize shown = t.preferredTransform.mapSize(t.naturalSize);
    self->loaded(g, t, duration, fd, t.preferredTransform,
                 QSizeF(std::abs(shown.width()), std::abs(shown.height())));
  });
  return false;
}

void VideoStream::loaded(uint64_t g, std::optional<AssetTrack> track, double duration,
                         double frameDuration, AffineTransform transform, QSizeF display) {
  std::lock_guard guard(lock_);
  if (!track) {
    loadState_ = LoadState::failed;
    failedAt_ = now();
    return;
  }
  track_ = std::move(track);
  assetDuration_ = duration;
  frameDuration_ = frameDuration;
  preferredTransform_ = transform;
  displaySize_ = display;
  loadState_ = LoadState::ready;
  if (generation_ == g) kickLocked();
}

// ---- the cache

int VideoStream::lastAtOrBeforeLocked(double t) const {
  const double limit = t + tol();
  auto it = std::upper_bound(frames_.begin(), frames_.end(), limit,
                             [](double v, const Frame& f) { return v < f.pts; });
  return int(it - frames_.begin()) - 1;
}

bool VideoStream::isExactLocked(int i, double t) const {
  if (i < 0 || i >= frames_.size()) return false;
  const Frame& f = frames_[i];
  const double tl = tol();
  if (f.pts > t + tl) return false;
  if (t + tl < f.pts + f.duration) return true;
  return atEnd_ && f.pts >= head_ - tl && i == frames_.size() - 1;
}

bool VideoStream::targetExactLocked(double t) const {
  return isExactLocked(lastAtOrBeforeLocked(t), t);
}

int VideoStream::countAheadLocked(double t) const {
  const double tl = tol();
  int n = 0;
  for (const Frame& f : frames_)
    if (f.pts > t + tl && f.pts <= head_ + tl) ++n;
  return n;
}

bool VideoStream::hasFrameLocked(double x) const {
  const double tl = tol();
  if (x <= frameDuration_ + tl || x <= backFloor_ + tl) return true;
  const double p = x - 2 * tl;
  for (const Window& w : backCovered_)
    if (w.start - tl <= p && p <= w.end + tl) return true;
  for (const Frame& f : frames_)
    if (f.pts <= p && p - f.pts < f.duration + tl) return true;
  return false;
}

double VideoStream::earliestCachedRunLocked(double x) const {
  if (frames_.isEmpty()) return x;
  int i = lastAtOrBeforeLocked(x);
  if (i < 0) return x;
  const double tl = tol();
  while (i > 0) {
    const Frame& prev = frames_[i - 1];
    if (std::abs(prev.pts + prev.duration - frames_[i].pts) > 2 * tl) break;
    --i;
  }
  return frames_[i].pts;
}

void VideoStream::insertLocked(Frame frame) {
  const double tl = tol();
  auto it = std::lower_bound(frames_.begin(), frames_.end(), frame.pts - tl,
                             [](const Frame& f, double v) { return f.pts < v; });
  if (it != frames_.end() && std::abs(it->pts - frame.pts) <= tl) return;  // decoded twice
  cachedBytes_ += frame.bytes;
  frames_.insert(it, std::move(frame));
  trimToBudgetLocked();
}

void VideoStream::removeAtLocked(int i) {
  const Frame& f = frames_[i];
  const double tl = tol();
  cachedBytes_ -= f.bytes;
  if (lastDelivered_ && lastDelivered_->pts == f.pts) lastDelivered_.reset();
  backCovered_.removeIf(
      [&](const Window& w) { return w.start - tl <= f.pts && f.pts <= w.end + tl; });
  frames_.removeAt(i);
}

void VideoStream::trimToBudgetLocked() {
  const qint64 budget = budgetBytes();
  const double tl = tol();
  // Eviction classes, lowest first: pictures neither just decoded ahead of
  // the target nor shown for it; then the lookahead; the target's own
  // picture last. Within a class the farthest from the target goes first,
  // the earliest on a tie.
  while (cachedBytes_ > budget && frames_.size() >= 2) {
    const int shown = lastAtOrBeforeLocked(target_);
    const bool shownExact = isExactLocked(shown, target_);
    int pick = -1, pickClass = 3;
    double farthest = -1;
    for (int i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      const int cls = (shownExact && i == shown)                 ? 2
                      : (target_ < f.pts && f.pts <= head_ + tl) ? 1
                                                                 : 0;
      const double d = std::abs(f.pts - target_);
      if (cls < pickClass || (cls == pickClass && d > farthest)) {
        pick = i;
        pickClass = cls;
        farthest = d;
      }
    }
    removeAtLocked(pick);
  }
}

// ---- requests

VideoStream::Answer VideoStream::answer(double t, double rate) {
  std::lock_guard g(lock_);
  const double n = now();
  lastUsedUptime_ = n;
  const double previous = target_;
  target_ = t;
  // Counted from the first ask, loaded or not: a pause is measured from
  // the time the target was last moved.
  const double tl = tol();
  if (std::abs(t - previous) > tl || rate != lastRate_) lastRequestUptime_ = n;
  lastRate_ = rate;
  if (!ensureLoadedLocked()) return {lastDelivered_ ? lastDelivered_->buffer : VideoFrame{}};

  if (parkedAt_ && (rate != 0 || std::abs(t - *parkedAt_) > tl)) parkedAt_.reset();

  int candidate = lastAtOrBeforeLocked(t);
  const bool exact = isExactLocked(candidate, t);
  if (exact) {
    lastDelivered_ = frames_[candidate];
    lastProgressUptime_ = n;
  }
  // A paused preview asks again at every tick: a parked stream answers
  // with the picture it holds and decodes nothing.
  if (exact && rate == 0 && parkLocked(n)) candidate = lastAtOrBeforeLocked(t);
  if (parkedAt_ && isExactLocked(candidate, t)) {
    VideoFrame picture = frames_[candidate].buffer;
    if (std::isinf(frames_[candidate].duration)) picture.sourceSeconds = t;
    return {picture, true};
  }
  const bool back = hasFrameLocked(t - kWindowFrames / 2 * frameDuration_);
  if (rate < 0 && !back) backTarget_ = exact ? earliestCachedRunLocked(t) - tl : t;
  if (rate == 0 && exact && !back && n - lastRequestUptime_ >= kParkedFillDelay)
    backTarget_ = earliestCachedRunLocked(t) - tl;
  if (exact) {
    kickLocked();
    VideoFrame picture = frames_[candidate].buffer;
    // A picture without end (a still image's one picture) is the picture
    // of every time it covers.
    if (std::isinf(frames_[candidate].duration)) picture.sourceSeconds = t;
    return {picture, true};
  }
  if (!working_ && n - lastProgressUptime_ > kStallSeconds) {  // stall watch
    cursor_ = false;
    decoderBackoffUntil_ = 0;
    lastProgressUptime_ = n;
  }
  kickLocked();
  // The nearest picture held, so the layer never goes blank while decoding.
  const Frame* best = nullptr;
  double bestDistance = 0;
  auto consider = [&](const Frame* f) {
    if (!f) return;
    const double d = std::abs(f->pts - t);
    if (!best || d < bestDistance) {
      best = f;
      bestDistance = d;
    }
  };
  consider(candidate >= 0 ? &frames_[candidate] : nullptr);
  consider(candidate + 1 < frames_.size() ? &frames_[candidate + 1] : nullptr);
  consider(lastDelivered_ ? &*lastDelivered_ : nullptr);
  return {best && bestDistance < kNearestWithin ? best->buffer : VideoFrame{}};
}

void VideoStream::prefetch(double t) {
  std::lock_guard g(lock_);
  const double n = now();
  lastUsedUptime_ = n;
  const double tl = tol();
  if (std::abs(t - target_) > tl || lastRate_ != 0) lastRequestUptime_ = n;
  target_ = t;
  lastRate_ = 0;
  if (parkedAt_ && std::abs(t - *parkedAt_) > tl) parkedAt_.reset();
  if (!ensureLoadedLocked()) return;
  if (targetExactLocked(t) && parkLocked(n)) return;
  kickLocked();
}

bool VideoStream::parked() const {
  std::lock_guard g(lock_);
  return parkedAt_.has_value();
}

void VideoStream::parkIfUnused(double after) {
  std::lock_guard g(lock_);
  if (parkedAt_ || working_ || loadState_ != LoadState::ready) return;
  if (now() - lastUsedUptime_ < after) return;
  parkLocked(std::nullopt);
}

bool VideoStream::parkLocked(std::optional<double> n) {
  if (parkedAt_) return true;
  if (n) {
    if (working_ || *n - lastRequestUptime_ < kParkedRestSeconds) return false;
    if (!targetExactLocked(target_)) return false;
  }
  // The picture at the target stays, and the one after it when it follows
  // on directly (a step forward); everything else goes.
  const double tl = tol();
  const int shown = lastAtOrBeforeLocked(target_);
  int first = shown, last = shown;
  if (shown < 0) {
    first = 0;
    last = frames_.isEmpty() ? -1 : 0;
  } else if (shown + 1 < frames_.size()) {
    const Frame& at = frames_[shown];
    if (std::abs(frames_[shown + 1].pts - (at.pts + at.duration)) <= 2 * tl) last = shown + 1;
  }
  bool dropped = false;
  for (int i = int(frames_.size()) - 1; i >= 0; --i)
    if (i < first || i > last) {
      removeAtLocked(i);
      dropped = true;
    }
  if (dropped) backFloor_ = -1;
  backTarget_.reset();
  cursor_ = false;
  parkedAt_ = target_;
  if (!decoder_ && !dropped) return true;
  // The decoder (its picture pool, reference pictures and threads) closes
  // on the pool, off the caller's thread; the last of such closes hands
  // the freed pages back.
  parkedCloses.fetch_add(1);
  startOnPool([decoder = std::move(decoder_)]() mutable {
    decoder.reset();
    if (parkedCloses.fetch_sub(1) != 1) return;
    std::function<void()> release;
    {
      std::lock_guard g(settingsLock());
      release = idleRelease();
    }
    if (release) release();
  });
  return true;
}

void VideoStream::invalidate() {
  std::lock_guard g(lock_);
  ++generation_;
  decoder_.reset();  // torn down by its last holder (a running job, else here)
  cursor_ = false;
  frames_.clear();
  cachedBytes_ = 0;
  lastDelivered_.reset();
  head_ = -1;
  runStart_ = -1;
  atEnd_ = false;
  backTarget_.reset();
  backCovered_.clear();
  parkedAt_.reset();
}

// ---- the worker

void VideoStream::kickLocked() {
  if (working_ || nextJobLocked().kind == JobKind::none) return;
  working_ = true;
  std::weak_ptr<VideoStream> weak = weak_from_this();
  const uint64_t g = generation_;
  startOnPool([weak, g] {
    if (auto self = weak.lock()) self->work(g);
  });
}

double VideoStream::reachableLocked(double t) const {
  return assetDuration_ > frameDuration_ && t > assetDuration_ - frameDuration_
             ? assetDuration_ - frameDuration_
             : t;
}

bool VideoStream::seekNeededLocked() const {
  const double t = target_;
  const double tl = tol();
  if (targetExactLocked(t)) return false;
  if (!cursor_) return true;
  if (t < runStart_ - tl) return true;
  // Measured to the last picture's time: a target past the end is served by
  // running to the end, not by seeking to the same place again and again.
  const double reach = reachableLocked(t);
  if (reach > head_ + 0.75 && reach > runTarget_ + 0.75) return true;
  if (atEnd_ && t < head_ - tl) return true;
  return false;
}

VideoStream::Job VideoStream::nextJobLocked() const {
  const double t = target_;
  const double tl = tol();
  auto back = [&]() -> Job {
    if (backTarget_ && *backTarget_ > backFloor_ + tl) return {JobKind::backward, *backTarget_};
    return {};
  };
  if (loadState_ != LoadState::ready) return {};
  if (parkedAt_ && lastRate_ == 0 && std::abs(t - *parkedAt_) <= tl && targetExactLocked(t))
    return {};
  if (now() < decoderBackoffUntil_) return {};
  if (seekNeededLocked()) return {JobKind::seek, t};
  if (!cursor_ || atEnd_) return back();
  if (!targetExactLocked(t)) return head_ <= t + 0.5 ? Job{JobKind::forward, t} : back();
  if (lastRate_ < 0) return back();
  const int ahead = countAheadLocked(t);
  if (ahead >= 6) return back();
  if (ahead < 3) return {JobKind::forward, t};
  return head_ > t + 0.25 ? back() : Job{JobKind::forward, t};
}

void VideoStream::work(uint64_t g) {
  std::unique_lock lk(lock_);
  for (;;) {
    if (generation_ != g) break;
    const Job job = nextJobLocked();
    if (job.kind == JobKind::none) break;
    if (!decoder_) {
      if (!track_) break;
      SampleDecoder::Options options;
      options.threads = decoderThreads();
      decoder_ = std::make_shared<SampleDecoder>(url_.toLocalFile(), *track_, options);
    }
    const std::shared_ptr<SampleDecoder> decoder = decoder_;
    lk.unlock();
    switch (job.kind) {
      case JobKind::seek:
        seek(job.time, decoder, g);
        break;
      case JobKind::forward:
        runForward(decoder, g);
        break;
      case JobKind::backward:
        runBackward(job.time, decoder, g);
        break;
      case JobKind::none:
        break;
    }
    lk.lock();
  }
  working_ = false;
}

void VideoStream::seek(double t, const std::shared_ptr<SampleDecoder>& decoder, uint64_t g) {
  double fd, duration;
  {
    std::lock_guard guard(lock_);
    fd = frameDuration_;
    duration = assetDuration_;
  }
  const double clamped = duration > fd && t > duration - fd ? duration - fd : t;  // reachable
  const std::optional<double> key = decoder->seek(SampleDecoder::Lane::forward, clamped);
  {
    std::lock_guard guard(lock_);
    if (generation_ != g) return;
    if (!key) {
      decoderFailedLocked();
      return;
    }
    cursor_ = true;
    runStart_ = *key;
    runTarget_ = clamped;
    head_ = runStart_ - fd;
    atEnd_ = false;
    deliveredSinceSeek_ = false;
  }
  runForward(decoder, g);
}

void VideoStream::runForward(const std::shared_ptr<SampleDecoder>& decoder, uint64_t g) {
  int steps = 0;
  std::unique_lock lk(lock_);
  for (;;) {
    if (generation_ != g || !cursor_ || atEnd_) return;
    const double t = target_;
    const double tl = tol();
    const bool present = targetExactLocked(t);
    const double reach = reachableLocked(t);
    if (deliveredSinceSeek_ && !present &&
        (t < runStart_ - tl || (reach > head_ + 0.75 && reach > runTarget_ + 0.75)))
      return;  // a fresh seek serves it
    if (lastRate_ < 0) {
      if (present || head_ > t + 0.5) return;
    } else if (!present) {
      if (head_ > t + 0.5) return;
    } else {
      const int ahead = countAheadLocked(t);
      if (ahead >= 6 || (ahead >= 3 && head_ > t + 0.25)) return;
    }
    lk.unlock();
    SampleDecoder::Result r = decoder->next(SampleDecoder::Lane::forward);
    lk.lock();
    if (generation_ != g) return;
    if (r.status == SampleDecoder::Status::failed) {
      decoderFailedLocked();
      return;
    }
    if (r.status == SampleDecoder::Status::end) {
      atEnd_ = true;
      return;
    }
    receiveLocked(r.picture.seconds, r.picture.duration, std::move(r.picture.frame), true);
    if (++steps > kMaxRunSteps) {
      // A run this long without showing the target: a broken decoder.
      if (!targetExactLocked(target_)) decoderFailedLocked();
      return;
    }
  }
}

void VideoStream::runBackward(double e, const std::shared_ptr<SampleDecoder>& decoder, uint64_t g) {
  double fd, tl;
  {
    std::lock_guard guard(lock_);
    backTarget_.reset();
    fd = frameDuration_;
    tl = tol();
  }
  const double s = std::max(0.0, e - kWindowFrames * fd);
  const std::optional<double> syncStart = decoder->seek(SampleDecoder::Lane::backward, s);
  if (!syncStart) {
    std::lock_guard guard(lock_);
    if (generation_ != g) return;
    if (decoder->timedOut())
      decoderFailedLocked();
    else
      backFloor_ = std::max(backFloor_, e);
    return;
  }
  int decoded = 0;
  for (;;) {
    {
      std::lock_guard guard(lock_);
      if (generation_ != g || lastRate_ > 0 || std::abs(target_ - e) > 3.0) return;  // abandoned
    }
    SampleDecoder::Result r = decoder->next(SampleDecoder::Lane::backward);
    if (r.status == SampleDecoder::Status::failed) {
      std::lock_guard guard(lock_);
      if (generation_ == g) decoderFailedLocked();
      return;
    }
    if (r.status == SampleDecoder::Status::end) break;
    ++decoded;
    const double pts = r.picture.seconds;
    {
      std::lock_guard guard(lock_);
      if (generation_ != g) return;
      receiveLocked(pts, r.picture.duration, std::move(r.picture.frame), false);
    }
    if (pts + tl >= e) break;  // presentation order: everything up to e is in
  }
  std::lock_guard guard(lock_);
  if (generation_ != g) return;
  double floor = e;
  if (decoded > 0) {
    backCovered_.append({*syncStart, e});
    while (backCovered_.size() > kCoveredWindows) backCovered_.removeFirst();
    if (s > tl) return;
    floor = *syncStart;
  }
  backFloor_ = std::max(backFloor_, floor);
}

void VideoStream::receiveLocked(double pts, double duration, VideoFrame frame, bool forward) {
  if (forward) {
    head_ = std::max(head_, pts);
    deliveredSinceSeek_ = true;
  }
  lastProgressUptime_ = now();
  if (!(duration > 0)) duration = frameDuration_;
  qint64 bytes = SampleDecoder::byteSize(frame);
  if (bytes <= 0) {
    const QSize size = frame.size();
    bytes = qint64(size.width()) * size.height() * 3 / 2;
  }
  frame.sourceSeconds = pts;
  insertLocked(Frame{pts, duration, std::move(frame), bytes, forward});
  if (forward && lastRate_ >= 0) dropForwardSurplusLocked();
}

void VideoStream::dropForwardSurplusLocked() {
  const double tl = tol();
  const double from = target_ - (kWindowFrames / 2 + 1) * frameDuration_ - tl;
  const double to = std::max(head_, target_) + tl;
  int below = -1, above = -1;  // the stand-ins: nearest forward pictures outside [from, to]
  for (int i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    if (!f.forward) continue;
    if (f.pts < from) below = i;
    if (f.pts > to && above < 0) above = i;
  }
  bool runShortened = false;
  for (int i = int(frames_.size()) - 1; i >= 0; --i) {
    const Frame& f = frames_[i];
    if (!f.forward || i == below || i == above || (f.pts >= from && f.pts <= to)) continue;
    runShortened = runShortened || (f.pts < from && f.pts >= runStart_ - tl);
    removeAtLocked(i);
  }
  // The run no longer holds what it decoded before `from`: a target there
  // is sought again, as one before the run's start is.
  if (runShortened) runStart_ = std::max(runStart_, from);
}

void VideoStream::decoderFailedLocked() {
  if (decoder_) {
    // A read that hung past its budget: the next decoder opens the file
    // afresh, through a new shared asset.
    if (decoder_->timedOut()) AssetCache::invalidate({url_});
    decoder_.reset();
  }
  cursor_ = false;
  decoderBackoffUntil_ = now() + kBackoffSeconds;
}
