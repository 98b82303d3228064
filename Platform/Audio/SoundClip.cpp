#include "Platform/Audio/SoundClip.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

struct SoundClip::Parts {
  QAudioOutput output;
  QMediaPlayer player;
};

SoundClip::SoundClip() : parts_(std::make_unique<Parts>()) {
  parts_->player.setAudioOutput(&parts_->output);
}

SoundClip::~SoundClip() {
  if (parts_) parts_->player.stop();
}

std::unique_ptr<SoundClip> SoundClip::open(const QString& path) {
  if (!QFile::exists(path) || QMediaDevices::defaultAudioOutput().isNull()) return nullptr;
  std::unique_ptr<SoundClip> clip(new SoundClip);
  const QUrl url = path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                     : QUrl::fromLocalFile(path);
  clip->parts_->player.setSource(url);
  if (clip->parts_->player.error() != QMediaPlayer::NoError) return nullptr;
  return clip;
}

float SoundClip::volume() const { return parts_->output.volume(); }
void SoundClip::setVolume(float volume) { parts_->output.setVolume(volume); }
void SoundClip::setLooping(bool looping) {
  parts_->player.setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}
void SoundClip::play() { parts_->player.play(); }
void SoundClip::stop() { parts_->player.stop(); }
bool SoundClip::isPlaying() const {
  return parts_->player.playbackState() == QMediaPlayer::PlayingState;
}
