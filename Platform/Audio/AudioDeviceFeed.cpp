#include "Platform/Audio/AudioDeviceFeed.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Media/AudioRender.h"
#include "Platform/Media/AudioSourceReader.h"

#include <QAudioFormat>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFrameBytes = kWorkingChannels * int(sizeof(float));
// Device buffer: 250 ms, short enough for a quick start and seek, long
// enough to ride out a decode hiccup.
constexpr int kBufferFrames = kWorkingSampleRate / 4;
constexpr int kReadIntervalMs = 4;  // also how often the buffer is topped up

}  // namespace

RenderSource::RenderSource(std::shared_ptr<AudioRenderer> renderer, qint64 startSample, int rate)
    : renderer_(std::move(renderer)), next_(startSample), rate_(rate) {
  if (rate_ > 1) stretch_ = TimeStretch::make(double(rate_));
}

RenderSource::~RenderSource() = default;

qint64 RenderSource::bytesAvailable() const {
  return qint64(kBufferFrames) * kFrameBytes + QIODevice::bytesAvailable();
}

qint64 RenderSource::readData(char* data, qint64 maxSize) {
  const int frames = int(std::min<qint64>(maxSize / kFrameBytes, 1 << 16));
  if (frames <= 0) return 0;
  auto* out = reinterpret_cast<float*>(data);
  if (!stretch_) {
    renderer_->render(next_, frames, out);
    next_ += frames;
    return qint64(frames) * kFrameBytes;
  }
  const size_t wanted = size_t(frames) * kWorkingChannels;
  std::vector<float> block;
  // Each pass renders `rate` times what is missing; a few passes cover the
  // filter's start-up delay.
  for (int pass = 0; pass < 8 && ready_.size() < wanted; ++pass) {
    const int need = int((wanted - ready_.size()) / kWorkingChannels) * rate_ + 1024;
    block.resize(size_t(need) * kWorkingChannels);
    renderer_->render(next_, need, block.data());
    next_ += need;
    stretch_->push(block.data(), need);
    stretch_->pull(ready_);
  }
  const size_t have = std::min(wanted, ready_.size());
  std::copy(ready_.begin(), ready_.begin() + ptrdiff_t(have), out);
  std::fill(out + have, out + wanted, 0.0f);
  ready_.erase(ready_.begin(), ready_.begin() + ptrdiff_t(have));
  return qint64(frames) * kFrameBytes;
}

AudioDeviceFeed::AudioDeviceFeed(AudioPlayer* player) : player_(player), reader_(new QTimer(this)) {
  reader_->setInterval(kReadIntervalMs);
  reader_->setTimerType(Qt::PreciseTimer);
  connect(reader_, &QTimer::timeout, this, &AudioDeviceFeed::read);
}

void AudioDeviceFeed::start(std::shared_ptr<AudioRenderer> renderer, qint64 startSample, int rate,
                            quint64 epoch, double secondsToEnd) {
  stop();
  epoch_ = epoch;
  secondsToEnd_ = secondsToEnd;
  endReported_ = false;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    player_->deviceFailed(epoch, QStringLiteral("no audio output device"));
    return;
  }
  QAudioFormat format;
  format.setSampleRate(kWorkingSampleRate);
  format.setChannelCount(kWorkingChannels);
  format.setSampleFormat(QAudioFormat::Float);
  sink_ = std::make_unique<QAudioSink>(device, format);
  sink_->setBufferSize(qsizetype(kBufferFrames) * kFrameBytes);
  source_ = std::make_unique<RenderSource>(std::move(renderer), startSample, rate);
  source_->open(QIODevice::ReadOnly);
  connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State) {
    if (!sink_) return;
    const QAudio::Error e = sink_->error();
    if (e != QAudio::OpenError && e != QAudio::IOError && e != QAudio::FatalError) return;
    // Not from inside the sink's own signal: the sink is destroyed by stop().
    const quint64 epoch = epoch_;
    QMetaObject::invokeMethod(
        this,
        [this, epoch, e] {
          if (epoch != epoch_ || !sink_) return;
          stop();
          player_->deviceFailed(epoch,
                                QStringLiteral("audio output failed (error %1)").arg(int(e)));
        },
        Qt::QueuedConnection);
  });
  // Push mode: this thread's own timer keeps the device buffer full (the
  // library's pull timer can leave it empty for a second after the start).
  device_ = sink_->start();
  if (!device_ || sink_->error() != QAudio::NoError) {
    const QString reason =
        QStringLiteral("audio output failed to start (error %1)").arg(int(sink_->error()));
    stop();
    player_->deviceFailed(epoch, reason);
    return;
  }
  fill();
  reader_->start();
}

void AudioDeviceFeed::stop() {
  reader_->stop();
  if (sink_) {
    sink_->disconnect(this);
    sink_->reset();
    sink_->stop();
  }
  device_ = nullptr;
  sink_.reset();
  source_.reset();
}

void AudioDeviceFeed::fill() {
  qint64 free = sink_->bytesFree();
  free -= free % kFrameBytes;
  if (free <= 0 || !device_) return;
  chunk_.resize(size_t(free));
  const qint64 got = source_->read(chunk_.data(), free);
  if (got > 0) device_->write(chunk_.data(), got);
}

void AudioDeviceFeed::read() {
  if (!sink_) return;
  fill();
  const qint64 played = sink_->processedUSecs();
  player_->noteDevicePosition(epoch_, played);
  if (!endReported_ && double(played) / 1e6 >= secondsToEnd_) {
    endReported_ = true;
    player_->reachedEnd(epoch_);
  }
}
