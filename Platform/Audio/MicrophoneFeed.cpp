#include "Platform/Audio/MicrophoneFeed.h"

#include "Platform/Log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <QUuid>

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

const QString MicrophoneFeed::kChunkPrefix = QStringLiteral("qor-dictation-");

namespace {

const QString kLog = QStringLiteral("microphone");

int wavSubtype(QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      return SF_FORMAT_PCM_U8;
    case QAudioFormat::Int16:
      return SF_FORMAT_PCM_16;
    case QAudioFormat::Int32:
      return SF_FORMAT_PCM_32;
    default:
      return SF_FORMAT_FLOAT;
  }
}

}  // namespace

// The audio thread's half: the device, the open chunk and the conversion of
// captured bytes into float frames. Touched only on the feed's thread.
class MicrophoneFeed::Worker : public QObject {
 public:
  explicit Worker(MicrophoneFeed* feed) : feed_(feed) {}
  ~Worker() override { closeDevice(); }

  void open(const QString& folder, const QAudioDevice& device, const QAudioFormat& format) {
    shutDown();
    folder_ = folder;
    format_ = format;
    if (!openChunk()) return answer(Opening::fileFailed);
    if (!device.isNull()) {
      source_ = std::make_unique<QAudioSource>(device, format);
      source_->setBufferSize(format.bytesForFrames(kFramesPerBuffer) * 4);
      io_ = source_->start();
      if (!io_ || source_->error() != QAudio::NoError) {
        Log::line(kLog, QStringLiteral("the input device did not start"));
        closeDevice();
        discardChunk();
        return answer(Opening::deviceFailed);
      }
      QObject::connect(io_, &QIODevice::readyRead, this, [this] { readDevice(); });
    }
    running_ = true;
    answer(Opening::ok);
  }

  void push(const QVector<float>& samples) {
    if (!running_ || source_) return;
    const int channels = std::max(1, format_.channelCount());
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    drain(channels);
  }

  void cut(int ticket) {
    const QString path = closeChunk();
    if (running_) openChunk();
    handBack(ticket, path);
  }

  void close(int ticket) {
    closeDevice();
    running_ = false;
    pending_.clear();
    handBack(ticket, closeChunk());
  }

  // No ticket: an open chunk is nobody's and goes.
  void shutDown() {
    closeDevice();
    running_ = false;
    pending_.clear();
    discardChunk();
  }

 private:
  void answer(Opening result) {
    QMetaObject::invokeMethod(
        feed_, [feed = feed_, result] { emit feed->opened(result); }, Qt::QueuedConnection);
  }

  void handBack(int ticket, const QString& path) {
    if (!path.isEmpty()) {
      QMutexLocker guard(&feed_->inFlightLock_);
      feed_->inFlight_.append(path);
    }
    QMetaObject::invokeMethod(
        feed_,
        [feed = feed_, ticket, path] {
          {
            QMutexLocker guard(&feed->inFlightLock_);
            feed->inFlight_.removeOne(path);
          }
          emit feed->chunkClosed(ticket, path);
        },
        Qt::QueuedConnection);
  }

  bool openChunk() {
    const QString path = QDir(folder_).filePath(
        kChunkPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
        QStringLiteral(".wav"));
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    SF_INFO info{};
    info.samplerate = format_.sampleRate();
    info.channels = format_.channelCount();
    info.format = SF_FORMAT_WAV | wavSubtype(format_.sampleFormat());
    // The descriptor stays ours: closed once, here, whatever libsndfile did.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
      ::close(fd);
      ::unlink(native.constData());
      return false;
    }
    file_ = file;
    fd_ = fd;
    path_ = path;
    return true;
  }

  QString closeChunk() {
    if (!file_) return {};
    sf_close(file_);
    ::close(fd_);
    file_ = nullptr;
    fd_ = -1;
    return std::exchange(path_, QString());
  }

  void discardChunk() {
    const QString path = closeChunk();
    if (!path.isEmpty()) QFile::remove(path);
  }

  void closeDevice() {
    if (!source_) return;
    if (io_) io_->disconnect(this);
    source_->stop();
    source_.reset();
    io_ = nullptr;
  }

  void readDevice() {
    if (!io_) return;
    const QByteArray bytes = io_->readAll();
    const int bytesPerSample = format_.bytesPerSample();
    const int channels = format_.channelCount();
    if (bytesPerSample <= 0 || channels <= 0) return;
    const qsizetype count = bytes.size() / bytesPerSample;
    const char* data = bytes.constData();
    const size_t start = pending_.size();
    pending_.resize(start + size_t(count));
    for (qsizetype i = 0; i < count; ++i)
      pending_[start + size_t(i)] = format_.normalizedSampleValue(data + i * bytesPerSample);
    drain(channels);
  }

  // Hands out whole buffers of kFramesPerBuffer frames.
  void drain(int channels) {
    const size_t block = size_t(kFramesPerBuffer) * size_t(channels);
    size_t at = 0;
    while (pending_.size() - at >= block) {
      deliver(pending_.data() + at, kFramesPerBuffer, channels);
      at += block;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
  }

  void deliver(const float* frames, int count, int channels) {
    if (!file_ && running_) openChunk();               // a cut could not open the next chunk
    if (file_) sf_writef_float(file_, frames, count);  // a failed write is not fatal
    double sum = 0;
    for (int i = 0; i < count; ++i) {
      const float v = frames[size_t(i) * size_t(channels)];
      sum += double(v) * v;
    }
    MicrophoneBuffer b;
    b.rms = count > 0 ? float(std::sqrt(sum / count)) : 0.f;
    b.level = levelFor(b.rms);
    b.seconds = format_.sampleRate() > 0 ? double(count) / format_.sampleRate() : 0;
    QMetaObject::invokeMethod(
        feed_, [feed = feed_, b] { emit feed->captured(b); }, Qt::QueuedConnection);
  }

  MicrophoneFeed* feed_;  // outlives this worker (its destructor deletes it first)
  QString folder_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* io_ = nullptr;  // the source's, while it runs
  SNDFILE* file_ = nullptr;
  int fd_ = -1;
  QString path_;
  std::vector<float> pending_;  // converted samples short of a whole buffer
  bool running_ = false;
};

MicrophoneFeed::MicrophoneFeed(QObject* parent)
    : QObject(parent), thread_(new QThread), worker_(new Worker(this)) {
  qRegisterMetaType<MicrophoneBuffer>();
  qRegisterMetaType<MicrophoneFeed::Opening>();
  thread_->setObjectName(QStringLiteral("qor-microphone"));
  // The audio thread starts with the first call that hands it work: a feed
  // that is never opened runs no thread.
  worker_->moveToThread(thread_);
}

MicrophoneFeed::~MicrophoneFeed() {
  if (thread_->isRunning()) {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->shutDown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
  }
  delete worker_;  // its thread has ended: nothing of it runs any more
  delete thread_;
  for (const QString& path : std::as_const(inFlight_)) QFile::remove(path);  // never delivered
}

void MicrophoneFeed::open(const QString& folder) {
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  const QAudioFormat format = device.isNull() ? QAudioFormat() : device.preferredFormat();
  if (device.isNull() || format.channelCount() <= 0 || format.sampleRate() <= 0) {
    QMetaObject::invokeMethod(
        this, [this] { emit opened(Opening::noDevice); }, Qt::QueuedConnection);
    return;
  }
  thread_->start();
  QMetaObject::invokeMethod(
      worker_, [w = worker_, folder, device, format] { w->open(folder, device, format); },
      Qt::QueuedConnection);
}

void MicrophoneFeed::openSynthetic(const QString& folder, Format f) {
  QAudioFormat format;
  format.setSampleRate(f.sampleRate);
  format.setChannelCount(f.channels);
  format.setSampleFormat(QAudioFormat::Float);
  thread_->start();
  QMetaObject::invokeMethod(
      worker_, [w = worker_, folder, format] { w->open(folder, QAudioDevice(), format); },
      Qt::QueuedConnection);
}

void MicrophoneFeed::push(QVector<float> interleaved) {
  thread_->start();
  QMetaObject::invokeMethod(
      worker_, [w = worker_, s = std::move(interleaved)] { w->push(s); }, Qt::QueuedConnection);
}

void MicrophoneFeed::cut(int ticket) {
  thread_->start();
  QMetaObject::invokeMethod(
      worker_, [w = worker_, ticket] { w->cut(ticket); }, Qt::QueuedConnection);
}

void MicrophoneFeed::close(int ticket) {
  thread_->start();
  QMetaObject::invokeMethod(
      worker_, [w = worker_, ticket] { w->close(ticket); }, Qt::QueuedConnection);
}

float MicrophoneFeed::levelFor(float rms) { return std::min(1.f, std::pow(14.f * rms, 0.7f)); }

QStringList MicrophoneFeed::sweep(const QString& folder) {
  QStringList removed;
  if (folder.isEmpty()) return removed;
  const QFileInfoList found = QDir(folder).entryInfoList({kChunkPrefix + QStringLiteral("*.wav")},
                                                         QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& f : found) {
    if (f.isSymLink() || f.ownerId() != ::getuid()) continue;
    if (QFile::remove(f.absoluteFilePath())) removed << f.absoluteFilePath();
  }
  return removed;
}
