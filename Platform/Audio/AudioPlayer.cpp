#include "Platform/Audio/AudioPlayer.h"

#include "Platform/Audio/AudioDeviceFeed.h"
#include "Platform/Media/AudioRender.h"
#include "Platform/Uptime.h"

#include <QMediaDevices>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent) {}

AudioPlayer::~AudioPlayer() {
  if (!thread_) return;
  QMetaObject::invokeMethod(feed_, &AudioDeviceFeed::stop, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete feed_;
}

bool AudioPlayer::hasOutputDevice() { return !QMediaDevices::defaultAudioOutput().isNull(); }

void AudioPlayer::replaceCurrentItem(AudioPlayerItemPtr item) {
  pause();
  if (item_) item_->onMixChanged_ = nullptr;
  item_ = std::move(item);
  renderer_.reset();
  {
    QMutexLocker guard(&clockLock_);
    position_ = 0;
    lastReported_ = 0;
    length_ = 0;
    hasItem_ = bool(item_);
  }
  if (!item_) return;
  renderer_ = std::make_shared<AudioRenderer>(item_->composition(), item_->audioMix());
  std::weak_ptr<AudioRenderer> weak = renderer_;
  item_->onMixChanged_ = [weak](AudioMixPtr mix) {
    if (auto r = weak.lock()) r->setMix(std::move(mix));
  };
  {
    QMutexLocker guard(&clockLock_);
    length_ = double(renderer_->lengthInSamples()) / kWorkingSampleRate;
  }
  if (hasOutputDevice())
    item_->setStatus(AudioPlayerItem::Status::readyToPlay);
  else
    item_->setStatus(AudioPlayerItem::Status::failed, QStringLiteral("no audio output device"));
}

void AudioPlayer::playImmediately(float rate) {
  if (!item_ || item_->status() != AudioPlayerItem::Status::readyToPlay) return;
  const float r = (rate == 2.0f || rate == 4.0f) ? rate : 1.0f;
  {
    QMutexLocker guard(&clockLock_);
    position_ = positionNow();
    rate_ = r;
  }
  startFeed();
}

void AudioPlayer::pause() {
  {
    QMutexLocker guard(&clockLock_);
    if (!running_) return;
    position_ = positionNow();
    running_ = false;
    rate_ = 0;
    ++epoch_;
  }
  stopFeed();
}

float AudioPlayer::rate() const {
  QMutexLocker guard(&clockLock_);
  return rate_;
}

void AudioPlayer::seek(double seconds, double, double, std::function<void(bool)> completion) {
  const quint64 id = ++lastSeek_;
  bool restart = false;
  {
    QMutexLocker guard(&clockLock_);
    const double t = std::isfinite(seconds) ? std::clamp(seconds, 0.0, length_) : 0.0;
    restart = running_;
    position_ = t;
    lastReported_ = t;
    hasReading_ = false;
  }
  if (restart) startFeed();
  if (completion)
    QTimer::singleShot(
        0, this, [this, id, completion = std::move(completion)] { completion(id == lastSeek_); });
}

double AudioPlayer::currentTime() const {
  QMutexLocker guard(&clockLock_);
  if (!hasItem_) return std::numeric_limits<double>::quiet_NaN();
  return positionNow();
}

double AudioPlayer::positionNow() const {
  if (!running_ || !hasReading_) return position_;
  const double sinceRead = std::clamp(Uptime::now() - readAtUptime_, 0.0, kMaxExtrapolation);
  double t = position_ + double(rate_) * (double(playedMicros_) / 1e6 + sinceRead);
  t = std::min(std::max(t, lastReported_), length_);
  lastReported_ = t;
  return t;
}

void AudioPlayer::startFeed() {
  if (!thread_) {
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("qor-audio"));
    feed_ = new AudioDeviceFeed(this);
    feed_->moveToThread(thread_);
    thread_->start();
  }
  quint64 epoch = 0;
  qint64 startSample = 0;
  int rate = 1;
  double toEnd = 0;
  {
    QMutexLocker guard(&clockLock_);
    epoch = ++epoch_;
    running_ = true;
    hasReading_ = false;
    playedMicros_ = 0;
    lastReported_ = position_;
    startSample = std::llround(position_ * kWorkingSampleRate);
    rate = int(rate_);
    toEnd = (length_ - position_) / double(rate_);
  }
  auto renderer = renderer_;
  AudioDeviceFeed* feed = feed_;
  QMetaObject::invokeMethod(
      feed_,
      [feed, renderer, startSample, rate, epoch, toEnd] {
        feed->start(renderer, startSample, rate, epoch, toEnd);
      },
      Qt::QueuedConnection);
}

void AudioPlayer::stopFeed() {
  if (feed_) QMetaObject::invokeMethod(feed_, &AudioDeviceFeed::stop, Qt::QueuedConnection);
}

void AudioPlayer::noteDevicePosition(quint64 epoch, qint64 playedMicros) {
  const double at = Uptime::now();
  QMutexLocker guard(&clockLock_);
  if (epoch != epoch_ || !running_) return;
  // A reading that did not move (a stall) restarts the extrapolation from
  // itself only when it moved: otherwise the clock would creep ahead.
  if (!hasReading_ || playedMicros != playedMicros_) readAtUptime_ = at;
  playedMicros_ = playedMicros;
  hasReading_ = true;
}

void AudioPlayer::deviceFailed(quint64 epoch, const QString& reason) {
  QMetaObject::invokeMethod(
      this,
      [this, epoch, reason] {
        {
          QMutexLocker guard(&clockLock_);
          if (epoch != epoch_) return;
          position_ = positionNow();
          running_ = false;
          rate_ = 0;
          ++epoch_;
        }
        if (item_) item_->setStatus(AudioPlayerItem::Status::failed, reason);
      },
      Qt::QueuedConnection);
}

void AudioPlayer::reachedEnd(quint64 epoch) {
  QMetaObject::invokeMethod(
      this,
      [this, epoch] {
        {
          QMutexLocker guard(&clockLock_);
          if (epoch != epoch_) return;
          position_ = length_;
          lastReported_ = length_;
          running_ = false;
          rate_ = 0;
          ++epoch_;
        }
        stopFeed();
        if (item_) emit item_->didPlayToEnd();
      },
      Qt::QueuedConnection);
}
