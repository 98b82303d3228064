#include "Engine/Playback/WaveformCache.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileRead.h"
#include "Platform/Media/AudioPeaks.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <QThread>

#include <bit>
#include <cstring>

namespace {

using Peaks = std::optional<QList<float>>;

// 100 values a second: 64 MiB holds some 46 hours of sound.
constexpr qint64 kMaxPeaksBytes = 64LL * 1024 * 1024;

QString peaksFileIn(const QString& folder, const QString& path) {
  if (folder.isEmpty()) return {};
  return folder + QLatin1Char('/') + WaveformCache::fileKey(path) + QStringLiteral(".peaks");
}

// The values of a peaks file; nothing when it is missing, unreadable or
// shorter than one value.
Peaks readPeaks(const QString& file) {
  const FileRead::Result read = FileRead::readAll(file, kMaxPeaksBytes);
  const qsizetype count = read.ok() ? read.bytes.size() / 4 : 0;
  if (count == 0) return std::nullopt;
  const char* bytes = read.bytes.constData();
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
    const auto* first = reinterpret_cast<const float*>(bytes);  // copied bytewise
    return QList<float>(first, first + count);
  }
  QList<float> values(count);
  for (qsizetype i = 0; i < count; ++i)
    values[i] = std::bit_cast<float>(qFromLittleEndian<quint32>(bytes + 4 * i));
  return values;
}

void writePeaks(const QString& file, const QList<float>& values) {
  QByteArray bytes(values.size() * 4, Qt::Uninitialized);
  char* out = bytes.data();
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
    std::memcpy(out, values.constData(), size_t(values.size()) * 4);
  } else {
    for (qsizetype i = 0; i < values.size(); ++i)
      qToLittleEndian<quint32>(std::bit_cast<quint32>(values[i]), out + 4 * i);
  }
  AtomicFile::write(file, bytes);  // a failed write only costs a decode next time
}

}  // namespace

struct WaveformCache::State {
  QString folder;
  Decoder decode;
  PlaybackYield yield;
  CancelFlag closing;
  // One thread: decodes run one after another. Its stop raises `closing`.
  WorkerPool decodeThread{QStringLiteral("qor.waveform.decode"), 1, QThread::LowPriority};
  // Touched on the owning thread only.
  QHash<QString, QList<float>> memory;  // by versionText
  QHash<QString, QFuture<Peaks>> inFlight;
};

namespace {

// One load of one file version; fulfils `done` on the owning thread after
// the tables are updated.
QCoro::Task<void> load(std::shared_ptr<WaveformCache::State> s, QString path, QString key,
                       std::shared_ptr<QPromise<Peaks>> done) {
  Peaks result;
  if (const QString file = peaksFileIn(s->folder, path); !file.isEmpty()) {
    auto reading = QtConcurrent::run([file] { return readPeaks(file); });
    result = co_await reading;
  }
  if (!result) {
    co_await s->yield.wait(s->closing);
    auto decoding =
        s->decodeThread.run([decode = s->decode, folder = s->folder, path, closing = s->closing] {
          Peaks peaks = decode ? decode(path, closing) : std::nullopt;
          // The key afresh: the file may have changed while it was read.
          if (peaks && !closing.isCancelled())
            if (const QString file = peaksFileIn(folder, path); !file.isEmpty())
              writePeaks(file, *peaks);
          return peaks;
        });
    result = co_await decoding;
  }
  s->inFlight.remove(key);
  if (result) {
    if (s->memory.size() >= WaveformCache::kMemoryLimit) s->memory.clear();
    s->memory.insert(key, *result);
  }
  done->addResult(result);
  done->finish();
}

}  // namespace

WaveformCache& WaveformCache::shared() {
  // Never destroyed; its work stops with the application object, so no
  // decode runs while the process tears down its statics.
  static auto* cache = [] {
    auto* made = new WaveformCache(
        Options{AppPaths::dataFolder(QStringLiteral("waveforms")), {}, PlaybackYield::player()});
    Workers::stopWithApplication(made->s_->decodeThread);
    return made;
  }();
  return *cache;
}

WaveformCache::WaveformCache(Options options) : s_(std::make_shared<State>()) {
  s_->folder = std::move(options.folder);
  s_->decode = options.decode ? std::move(options.decode) : Decoder(&AudioPeaks::decode);
  s_->yield = std::move(options.yield);
  s_->decodeThread.onStop([closing = s_->closing]() mutable { closing.cancel(); });
}

WaveformCache::~WaveformCache() {
  // Loads under way keep the state alive and finish with what they have.
  s_->closing.cancel();
}

void WaveformCache::stopWork() { s_->decodeThread.stop(); }

QString WaveformCache::versionText(const QString& path) {
  const QFileInfo info(path);
  qint64 size = 0;
  qint64 modified = 0;
  if (info.exists()) {
    size = info.size();
    modified = info.lastModified().toSecsSinceEpoch();  // truncated toward zero
  }
  return path + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
         QString::number(modified);
}

QString WaveformCache::fileKey(const QString& path) {
  const QByteArray digest =
      QCryptographicHash::hash(versionText(path).toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toHex().left(32));
}

QString WaveformCache::peaksFile(const QString& path) const {
  return peaksFileIn(s_->folder, path);
}

int WaveformCache::memoryCount() const { return int(s_->memory.size()); }

QCoro::Task<std::optional<QList<float>>> WaveformCache::peaks(QUrl url) {
  std::shared_ptr<State> s = s_;
  if (!url.isLocalFile()) co_return std::nullopt;
  const QString path = url.toLocalFile();
  const QString key = versionText(path);
  if (const auto hit = s->memory.constFind(key); hit != s->memory.cend()) co_return *hit;
  QFuture<Peaks> flight;
  if (const auto running = s->inFlight.constFind(key); running != s->inFlight.cend()) {
    flight = *running;
  } else {
    auto done = std::make_shared<QPromise<Peaks>>();
    done->start();
    flight = done->future();
    s->inFlight.insert(key, flight);
    load(s, path, key, std::move(done));
  }
  Peaks result = co_await flight;
  co_return result;
}
