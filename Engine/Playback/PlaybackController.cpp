#include "Engine/Playback/PlaybackController.h"

#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <cmath>

PlaybackController::PlaybackController(QObject* parent) : QObject(parent) {}

void PlaybackController::attach(ProjectStore& store) { store_ = &store; }

double PlaybackController::duration() const {
  return store_ ? DocumentQueries::totalDuration(store_->state()) : 0.0;
}

double PlaybackController::playerTime() const { return std::min(currentTime_, duration()); }

void PlaybackController::seek(double to) {
  // NaN lands at 0 like any other time before the start.
  const double from0 = to > 0 ? to : 0.0;
  setCurrentTime(std::min(from0, duration() + kSeekOvershoot));
}

void PlaybackController::togglePlayback() {
  if (isPlaying_) {
    pause();
    return;
  }
  const double length = duration();
  if (!(length > 0)) return;
  if (std::abs(length - currentTime_) <= kEndTolerance || currentTime_ > length) setCurrentTime(0);
  setPlaying(true);
}

void PlaybackController::pause() { setPlaying(false); }

void PlaybackController::setCurrentTime(double seconds) {
  if (seconds == currentTime_) return;
  currentTime_ = seconds;
  emit currentTimeChanged(seconds);
}

void PlaybackController::setPlaying(bool playing) {
  if (playing == isPlaying_) return;
  isPlaying_ = playing;
  emit isPlayingChanged(playing);
}
