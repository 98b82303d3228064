#pragma once
// The audio thread's half of AudioPlayer: one QAudioSink on the default
// output, fed (push mode, every few milliseconds) with samples that the
// render engine makes on this thread, and
// a reading of the device's played position every few milliseconds handed
// back to the player.
//
// Thread contract: lives on the player's audio thread; start() and stop()
// arrive as queued calls from the main thread, in order. The renderer is
// used only here while a feed runs (one thread at a time).

#include <QAudioSink>
#include <QIODevice>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class AudioPlayer;
class AudioRenderer;
class TimeStretch;

// Samples of a renderer from a start position on, at rate 1, 2 or 4
// (faster rates time-compressed keeping pitch), as 48 kHz stereo float.
class RenderSource : public QIODevice {
 public:
  RenderSource(std::shared_ptr<AudioRenderer> renderer, qint64 startSample, int rate);
  ~RenderSource() override;

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::shared_ptr<AudioRenderer> renderer_;
  qint64 next_;  // next composition sample to render
  int rate_;
  std::unique_ptr<TimeStretch> stretch_;
  std::vector<float> ready_;  // stretched samples not yet handed out
};

class AudioDeviceFeed : public QObject {
  Q_OBJECT

 public:
  explicit AudioDeviceFeed(AudioPlayer* player);

  Q_INVOKABLE void start(std::shared_ptr<AudioRenderer> renderer, qint64 startSample, int rate,
                         quint64 epoch, double secondsToEnd);
  Q_INVOKABLE void stop();

 private:
  void read();
  void fill();  // writes what the device buffer has room for

  AudioPlayer* player_;  // outlives this feed (it stops the thread first)
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<RenderSource> source_;
  QIODevice* device_ = nullptr;  // the sink's, while it runs
  std::vector<char> chunk_;
  QTimer* reader_;  // a child, so that it moves to the audio thread with this feed
  quint64 epoch_ = 0;
  double secondsToEnd_ = 0;  // of device time, at this feed's rate
  bool endReported_ = false;
};
