#include "Engine/Playback/PlaybackClock.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Uptime.h"

#include <cmath>

PlaybackClock::PlaybackClock() : uptime_(&Uptime::now) {}

void PlaybackClock::setPlayer(const AudioPlayer* player) {
  std::lock_guard guard(lock_);
  player_ = player;
}

void PlaybackClock::setUptimeSource(std::function<double()> uptime) {
  std::lock_guard guard(lock_);
  uptime_ = std::move(uptime);
}

double PlaybackClock::uptime() const {
  std::function<double()> f;
  {
    std::lock_guard guard(lock_);
    f = uptime_;
  }
  return f();
}

void PlaybackClock::pin(double time) {
  std::lock_guard guard(lock_);
  override_ = time;
  manual_.reset();
}

void PlaybackClock::followPlayer() {
  std::lock_guard guard(lock_);
  override_.reset();
  manual_.reset();
}

void PlaybackClock::runManually(double time, double rate) {
  const double now = uptime();
  std::lock_guard guard(lock_);
  override_.reset();
  manual_ = Manual{time, now, rate};
}

PlaybackClock::Reading PlaybackClock::now() const {
  const AudioPlayer* player = nullptr;
  {
    std::lock_guard guard(lock_);
    if (override_) return {*override_, 0};
    if (manual_)
      return {manual_->anchorTime + (uptime_() - manual_->anchorUptime) * manual_->rate,
              manual_->rate};
    player = player_;
  }
  if (!player) return {0, 0};
  const double t = player->currentTime();
  return {std::isfinite(t) ? t : 0.0, double(player->rate())};
}

std::optional<double> PlaybackClock::override() const {
  std::lock_guard guard(lock_);
  return override_;
}

std::optional<PlaybackClock::Manual> PlaybackClock::manual() const {
  std::lock_guard guard(lock_);
  return manual_;
}
