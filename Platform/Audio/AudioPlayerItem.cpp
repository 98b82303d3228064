#include "Platform/Audio/AudioPlayerItem.h"

AudioPlayerItem::AudioPlayerItem(std::shared_ptr<const Composition> composition, AudioMixPtr mix)
    : composition_(std::move(composition)), mix_(std::move(mix)) {}

AudioMixPtr AudioPlayerItem::audioMix() const {
  std::lock_guard guard(mixLock_);
  return mix_;
}

void AudioPlayerItem::setAudioMix(AudioMixPtr mix) {
  {
    std::lock_guard guard(mixLock_);
    mix_ = mix;
  }
  if (onMixChanged_) onMixChanged_(std::move(mix));
}

void AudioPlayerItem::setStatus(Status status, const QString& error) {
  if (status == status_ && error == error_) return;
  status_ = status;
  error_ = error;
  emit statusChanged(status);
}
