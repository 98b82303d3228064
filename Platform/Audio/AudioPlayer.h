#pragma once
// Plays one AudioPlayerItem through the default audio output device, and is
// the programme's clock while it plays.
//
// The clock: currentTime() is the media time now audible, derived from the
// device's played position (what the sound server reports as played, so
// buffering and start-up stalls do not advance it), not from what was
// written. It is monotonic while playing and extrapolated by at most
// kMaxExtrapolation between two readings of the device.
//
// Rates: 1, 2 and 4 (faster rates keep their pitch). Reverse playback is
// not supported: the caller keeps time itself.
//
// No device: an item handed to a player on a machine without an audio
// output (servers, CI) becomes failed with "no audio output device", and
// playing it does nothing. A device that fails while playing fails the
// item too.
//
// Thread contract: the API is main-thread only, except currentTime(),
// rate() and hasOutputDevice()'s cached answer, which any thread may call.
// The samples are rendered on the player's own audio thread ("qor-audio"),
// started with the first playback; state shared with it is protected by
// clockLock_.

#include "Platform/Audio/AudioPlayerItem.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class AudioRenderer;
class AudioDeviceFeed;
class QThread;

class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  static constexpr double kMaxExtrapolation = 0.02;  // seconds

  explicit AudioPlayer(QObject* parent = nullptr);
  ~AudioPlayer() override;

  // Whether the machine has an audio output now. Main thread.
  static bool hasOutputDevice();

  // Replaces the item (null: none); playback pauses and the position goes
  // to 0. The new item's status is settled before this returns.
  void replaceCurrentItem(AudioPlayerItemPtr item);
  AudioPlayerItemPtr currentItem() const { return item_; }

  // Plays from the current position at `rate` (1, 2 or 4; others are taken
  // as 1). Does nothing without a ready item.
  void playImmediately(float rate);
  void pause();
  // 0 when paused. Any thread.
  float rate() const;

  // Moves the position to `seconds` (clamped to the item's length),
  // sample-accurate whatever the tolerances. Playback, if running, goes on
  // from there. `completion` runs later on the main thread with true, or
  // with false when a later seek replaced this one first.
  void seek(double seconds, double toleranceBefore = 0, double toleranceAfter = 0,
            std::function<void(bool finished)> completion = {});

  // Media seconds now audible; NaN without an item. Any thread.
  double currentTime() const;

 private:
  friend class AudioDeviceFeed;
  void startFeed();
  void stopFeed();
  // From the audio thread: a device reading of `epoch`.
  void noteDevicePosition(quint64 epoch, qint64 playedMicros);
  // From the audio thread, queued to the main thread.
  void deviceFailed(quint64 epoch, const QString& reason);
  void reachedEnd(quint64 epoch);
  double positionNow() const;  // clockLock_ held

  AudioPlayerItemPtr item_;
  std::shared_ptr<AudioRenderer> renderer_;
  QThread* thread_ = nullptr;
  AudioDeviceFeed* feed_ = nullptr;  // lives on thread_
  quint64 lastSeek_ = 0;

  // State below is protected by clockLock_.
  mutable QMutex clockLock_;
  quint64 epoch_ = 0;     // one per started feed; readings of others are ignored
  bool running_ = false;  // a feed plays
  double position_ = 0;   // media seconds: where the feed started, or where paused
  float rate_ = 0;
  qint64 playedMicros_ = 0;  // device time played since the feed started
  double readAtUptime_ = 0;  // when playedMicros_ was read
  bool hasReading_ = false;
  mutable double lastReported_ = 0;
  double length_ = 0;  // the item's length, seconds
  bool hasItem_ = false;
};
