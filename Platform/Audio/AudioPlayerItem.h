#pragma once
// What the audio player plays: a composition's sound with its audio mix.
//
// `status` starts unknown and becomes readyToPlay or failed when the item
// is handed to a player (failed, for example, when the machine has no
// audio output device: the caller then keeps time itself). The mix may be
// replaced at any time; while the item plays, the new mix is heard from
// the next audio buffer.
//
// Thread contract: created and driven on the main thread; statusChanged
// and didPlayToEnd are emitted there. audioMix() is also read by the
// player's audio thread, under mixLock_.

#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class AudioPlayerItem : public QObject {
  Q_OBJECT

 public:
  enum class Status { unknown, readyToPlay, failed };

  AudioPlayerItem(std::shared_ptr<const Composition> composition, AudioMixPtr mix);

  const std::shared_ptr<const Composition>& composition() const { return composition_; }
  Status status() const { return status_; }
  // The failure's description; empty unless failed.
  QString errorDescription() const { return error_; }

  AudioMixPtr audioMix() const;
  void setAudioMix(AudioMixPtr mix);

 signals:
  void statusChanged(AudioPlayerItem::Status status);
  // The audible position reached the end of the composition.
  void didPlayToEnd();

 private:
  friend class AudioPlayer;
  void setStatus(Status status, const QString& error = {});
  // Called with the new mix, on the main thread; the player forwards it to
  // the renderer that plays this item.
  std::function<void(AudioMixPtr)> onMixChanged_;

  std::shared_ptr<const Composition> composition_;
  mutable std::mutex mixLock_;
  AudioMixPtr mix_;
  Status status_ = Status::unknown;
  QString error_;
};

using AudioPlayerItemPtr = std::shared_ptr<AudioPlayerItem>;
