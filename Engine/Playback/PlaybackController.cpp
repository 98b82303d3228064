#include "Engine/Playback/PlaybackController.h"

#include "Engine/Composition/AudioGain.h"
#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualSearch.h"
#include "Engine/Playback/MotionWarmUp.h"
#include "Engine/Playback/ProxyMedia.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/NotificationHub.h"
#include "Platform/Uptime.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

namespace {

// A player time this close to the playhead needs no seek before playing.
constexpr double kStartSeekSlack = 1.0 / 240.0;

bool usable(const AudioPlayerItemPtr& item) {
  return item && item->status() != AudioPlayerItem::Status::failed;
}

}  // namespace

PlaybackController::PlaybackController(QObject* parent) : QObject(parent) {
  previewClock_.setPlayer(&player_);
  previewClock_.pin(0);
  ticker_.setInterval(kTickerIntervalMs);
  ticker_.setTimerType(Qt::PreciseTimer);
  connect(&ticker_, &QTimer::timeout, this, &PlaybackController::tick);
  pendingRebuild_.setSingleShot(true);
  pendingRebuild_.setTimerType(Qt::PreciseTimer);
  connect(&pendingRebuild_, &QTimer::timeout, this, &PlaybackController::rebuildAudio);
  visualEnsure_.setSingleShot(true);
  visualEnsure_.setInterval(kVisualEnsureMs);
  connect(&visualEnsure_, &QTimer::timeout, this, [this] {
    if (store_ && visualIndex_) visualIndex_->ensure(store_->state());
  });
  sourceEnsure_.setSingleShot(true);
  sourceEnsure_.setInterval(kSourceEnsureMs);
  connect(&sourceEnsure_, &QTimer::timeout, this, [this] {
    if (store_ && sourceIndexer_ && !store_->state().sources.isEmpty())
      sourceIndexer_->ensure(store_->state().sources);
  });
  connect(&clock_, &PlayheadClock::currentTimeChanged, this,
          &PlaybackController::currentTimeChanged);
  // A web layer's movie was baked: the preview draws its frame again, now
  // with the layer.
  NotificationHub::shared().addObserver(WebMotionBaker::didBakeNotification(), this,
                                        [this](const QVariant&) { wakePreview(); });
  // A still that a motion clip's video or web layer waited for arrived.
  NotificationHub::shared().addObserver(VideoFrameCache::stillReadyNotification(), this,
                                        [this](const QVariant&) { wakePreview(); });
}

PlaybackController::~PlaybackController() {
  if (rebuildTask_) rebuildTask_->cancel();
  if (isPlaying_) PlaybackActivity::setDecoderBusy(false);
  disconnect(itemStatusObservation_);
}

void PlaybackController::setProxyMedia(ProxyMedia* proxies) {
  if (proxies_) disconnect(proxies_, nullptr, this, nullptr);
  proxies_ = proxies;
  // The preview decodes the proxies of the store it is given, none without.
  RenderServices services = *engine_->services();
  services.proxies = nullptr;
  if (proxies_)
    services.proxies = [proxies](const QUrl& source) {
      const ProxyMedia::Found found = proxies->proxies(source);
      return RenderServices::Proxies{found.full, found.half};
    };
  engine_->setServices(std::move(services));
  if (!proxies_) return;
  // Emitted on the proxy worker; queued to this thread, and dropped with us.
  connect(proxies_, &ProxyMedia::proxyReady, this, [this] {
    if (store_) engine_->update(store_->state());
  });
}

void PlaybackController::setSubjectMattes(RenderServices::SubjectMatte mattes) {
  RenderServices services = *engine_->services();
  services.subjectMatte = std::move(mattes);
  engine_->setServices(std::move(services));
  if (store_) engine_->update(store_->state());
}

void PlaybackController::setVisualIndex(VisualIndex* index) {
  visualIndex_ = index;
  if (store_ && visualIndex_) visualEnsure_.start();
}

void PlaybackController::setSourceIndexer(SourceIndexer* indexer) {
  sourceIndexer_ = indexer;
  if (store_ && sourceIndexer_) sourceEnsure_.start();
}

void PlaybackController::attach(ProjectStore& store) {
  store_ = &store;
  previewClock_.setPlayer(&player_);
  previewClock_.pin(0);
  connect(store_, &ProjectStore::revisionChanged, this, &PlaybackController::stateChanged);
  // A document keeps no playhead: each one loaded opens at its start.
  connect(store_, &ProjectStore::loadCountChanged, this, [this] {
    pause();
    seek(0);
  });
  stateChanged();
}

double PlaybackController::playerTime() const { return std::min(currentTime(), duration_); }

double PlaybackController::clampD(double t) const {
  const double d = std::max(duration_, 0.0);
  return t > 0 ? std::min(t, d) : 0.0;  // NaN gives 0
}

void PlaybackController::stampInteraction() {
  lastInteractionUptime_ = previewClock_.uptime();
  PlaybackActivity::setLastTouch(lastInteractionUptime_);
}

// After the clock moved or was re-anchored: the paused preview shows the
// change at once.
void PlaybackController::wakePreview() { engine_->markDirty(); }

void PlaybackController::setPlaying(bool playing) {
  const bool was = isPlaying_;
  isPlaying_ = playing;
  PlaybackActivity::setDecoderBusy(playing);
  if (playing && !was) PlaybackActivity::setBusySince(previewClock_.uptime());
  if (playing != was) emit isPlayingChanged(playing);
}

void PlaybackController::setCoarseTime(double seconds) {
  if (seconds == coarseTime_) return;
  coarseTime_ = seconds;
  MotionWarmUp::follow(seconds);
  emit coarseTimeChanged(seconds);
}

// ---- document revisions

void PlaybackController::stateChanged() {
  if (!store_) return;
  const ProjectState& state = store_->state();
  grid_ = FrameGrid::of(state);
  const double d = DocumentQueries::totalDuration(state);
  if (d != duration_) {
    duration_ = d;
    emit durationChanged(d);
  }
  engine_->update(state);
  if (proxies_) proxies_->ensure(state);
  if (visualIndex_ && !visualEnsure_.isActive()) visualEnsure_.start();
  if (sourceIndexer_ && !sourceEnsure_.isActive()) sourceEnsure_.start();
  MotionWarmUp::warm(state, currentTime());
  const qint64 s = CompositionBuilder::structuralKey(state);
  if (!lastStructuralKey_ || *lastStructuralKey_ != s) {
    scheduleAudioRebuild();
    return;
  }
  const qint64 m = CompositionBuilder::mixKey(state);
  if (lastMixKey_ && *lastMixKey_ == m) return;
  const AudioPlayerItemPtr item = player_.currentItem();
  if (!item || !lastComposition_) return;
  item->setAudioMix(
      CompositionBuilder::makeAudioMix(state, lastAudioAssignments_, *lastComposition_));
  lastMixKey_ = m;
}

// ---- transport

void PlaybackController::togglePlayback() {
  stampInteraction();
  if (isPlaying_) {
    stampInteraction();
    stop();
    return;
  }
  if (!(duration_ > 0)) return;
  if (atEnd()) {
    clock_.setCurrentTime(0);
    previewClock_.pin(0);
  }
  start(1);
}

void PlaybackController::pause() {
  stampInteraction();
  stop();
}

void PlaybackController::seek(double to) {
  stampInteraction();
  const double d = std::max(duration_, 0.0);
  const double t1 = grid_.snapWithin(to, d + kSeekOvershoot);  // NaN gives 0
  const double t2 = std::min(d, t1);
  clock_.setCurrentTime(t1);
  setCoarseTime(t1);
  const bool wasPlaying = isPlaying_;
  const float rate = shuttleRate_;
  previewClock_.pin(t2);
  wakePreview();
  if (wasPlaying && (rate < 0 || !usable(player_.currentItem()))) {
    // Reverse shuttle, or forward without sound: the manual clock goes on
    // from the new time; the player is not touched.
    previewClock_.runManually(t2, double(rate));
    return;
  }
  QPointer<PlaybackController> self(this);
  player_.seek(t2, 0, 0, [self, wasPlaying](bool) {
    if (self && wasPlaying && self->isPlaying_ && self->shuttleRate_ > 0)
      self->previewClock_.followPlayer();
  });
}

void PlaybackController::scrub(double to) {
  stampInteraction();
  if (isPlaying_) {
    stampInteraction();
    stop();
  }
  const double t = grid_.snapWithin(to, std::max(duration_, 0.0));
  clock_.setCurrentTime(t);
  previewClock_.pin(t);
  MotionWarmUp::follow(t);
  wakePreview();
}

void PlaybackController::shuttle(bool forward) {
  stampInteraction();
  const float dir = forward ? 1.0f : -1.0f;
  const float rate =
      dir * shuttleRate_ > 0 ? dir * std::min(2.0f * std::abs(shuttleRate_), 4.0f) : dir;
  if (isPlaying_) {
    const double t = clampD(previewClock_.now().time);
    clock_.setCurrentTime(t);
    previewClock_.pin(t);
  }
  if (duration_ > 0) start(rate);
}

void PlaybackController::start(float rate) {
  shuttleRate_ = rate;
  setPlaying(true);
  const double t = currentTime();
  if (rate > 0 && usable(player_.currentItem())) {
    const double pt = player_.currentTime();
    if (!std::isfinite(pt) || std::abs(pt - t) > kStartSeekSlack) {
      previewClock_.pin(t);
      QPointer<PlaybackController> self(this);
      player_.seek(t, 0, 0, [self, rate](bool) {
        if (self && self->isPlaying_ && self->shuttleRate_ == rate)
          self->previewClock_.followPlayer();
      });
    } else {
      previewClock_.followPlayer();
    }
    player_.playImmediately(rate);
  } else {
    player_.pause();
    previewClock_.runManually(t, double(rate));
  }
  wakePreview();
  startTicker();
}

void PlaybackController::stop(std::optional<double> at) {
  const double t = grid_.snapWithin(at ? *at : previewClock_.now().time,
                                    std::max(duration_, 0.0) + kSeekOvershoot);
  player_.pause();
  shuttleRate_ = 0;
  setPlaying(false);
  ticker_.stop();
  clock_.setCurrentTime(t);
  setCoarseTime(t);
  const double p = std::min(std::max(duration_, 0.0), t);
  previewClock_.pin(p);
  player_.seek(p);
  wakePreview();
}

void PlaybackController::startTicker() { ticker_.start(); }

void PlaybackController::tick() {
  if (!isPlaying_) {
    ticker_.stop();
    return;
  }
  const PlaybackClock::Reading now = previewClock_.now();
  if (now.rate > 0 && now.time >= duration_ - kStopMargin) {
    stop(duration_);
    return;
  }
  if (now.rate < 0 && now.time <= kStopMargin) {
    stop(0.0);
    return;
  }
  if (now.rate != 0 && currentTime() != now.time) clock_.setCurrentTime(now.time);
  const double uptime = previewClock_.uptime();
  if (uptime > lastCoarseUptime_ + kCoarseInterval) {
    lastCoarseUptime_ = uptime;
    setCoarseTime(now.time);
  }
}

// ---- edit points

QList<double> PlaybackController::nearestEditPoints(const ProjectState& state) {
  std::set<double> points{0.0};
  for (const VideoClip& c : state.clips) {
    points.insert(c.timelineStart);
    points.insert(c.timelineEnd());
  }
  for (const AudioClip& a : state.audio) {
    points.insert(a.timelineStart);
    points.insert(a.timelineStart + a.sourceDuration);
  }
  points.insert(DocumentQueries::totalDuration(state));
  return QList<double>(points.begin(), points.end());
}

// Edit points are compared on the frame the seek lands on: an edit between
// frames lands up to half a frame from itself, further than kEditMargin
// below 25 fps, and must not be found again from there.
void PlaybackController::goToPreviousEdit(const ProjectState& state) {
  const QList<double> points = nearestEditPoints(state);
  const double before = currentTime() - kEditMargin;
  for (auto it = points.rbegin(); it != points.rend(); ++it)
    if (grid_.snap(*it) < before) {
      seek(*it);
      return;
    }
}

void PlaybackController::goToNextEdit(const ProjectState& state) {
  const double after = currentTime() + kEditMargin;
  for (double p : nearestEditPoints(state))
    if (grid_.snap(p) > after) {
      seek(p);
      return;
    }
}

// ---- background workers

QCoro::Task<void> PlaybackController::waitWhilePlaying(CancelFlag cancel) {
  using namespace std::chrono_literals;
  constexpr double kLongest = 300.0;
  while (decoderBusy() && !cancel.isCancelled() && Uptime::now() <= busySince() + kLongest)
    co_await QCoro::sleepFor(300ms);
}

void PlaybackController::reloadMedia() {
  engine_->invalidateMedia();
  lastStructuralKey_.reset();
  lastMixKey_.reset();
  rebuildAudio();
  emit mediaReloaded();
}
