#include "Platform/Media/AudioRangeWriter.h"

#include "Platform/FileSystem.h"
#include "Platform/Media/AudioSourceReader.h"
#include "Platform/Media/FfmpegLog.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/MovieWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace AudioRangeWriter {

namespace {

using Status = Result::Status;

constexpr int kChunk = 8192;  // frames decoded and encoded at a time

QString quoted(const QString& path) {
  return QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
}

Result failed(const QString& message) {
  Result r;
  r.status = Status::failed;
  r.message = message;
  return r;
}

Result unwritable(const QString& sourceName, const QString& output, const QString& why) {
  Result r = failed(QStringLiteral("The sound of %1 could not be written to %2: %3")
                        .arg(sourceName, output, why));
  r.unwritable = true;
  return r;
}

Result cancelled() {
  Result r;
  r.status = Status::cancelled;
  return r;
}

// The first audio stream of `path`: -1 when it has none, -2 when the file
// cannot be opened.
int soundStream(const QString& path, const CancelFlag& cancel) {
  auto opened = FormatContext::open(path, {std::chrono::seconds(10), cancel});
  if (!opened) return -2;
  return opened.value().audioStream();
}

// A sibling of `output` that no other writer picks: the same folder, so the
// final rename is one step of one file system.
QString temporaryFor(const QString& output) {
  const QFileInfo info(output);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
         QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part");
}

// Removes the temporary file unless released.
struct Scratch {
  QString path;
  bool keep = false;
  ~Scratch() {
    if (!keep) QFile::remove(path);
  }
};

// Encodes what `fill` hands out (interleaved stereo, up to the asked count
// of frames, 0 at the end) into `output` through a temporary file.
template <typename Fill>
Result encode(const QString& output, const QString& sourceName, const CancelFlag& cancel,
              Fill&& fill) {
  Scratch scratch{temporaryFor(output)};
  MovieWriterSettings settings;
  settings.container = MovieContainer::m4a;
  settings.audio = MovieAudioSettings{AudioCodec::aac, kBitRate};
  auto made = MovieWriter::create(scratch.path, settings);
  if (!made) return unwritable(sourceName, output, made.error().message);
  std::unique_ptr<MovieWriter> writer = made.take();
  std::vector<float> chunk;
  chunk.reserve(size_t(kChunk) * kChannels);
  qint64 frames = 0;
  for (;;) {
    if (cancel.isCancelled()) return cancelled();
    chunk.clear();
    const int got = fill(kChunk, chunk);
    if (got <= 0) break;
    auto appended = writer->appendAudio(chunk.data(), got);
    if (!appended) return unwritable(sourceName, output, appended.error().message);
    frames += got;
  }
  if (cancel.isCancelled()) return cancelled();
  if (frames == 0)
    return failed(QStringLiteral("The sound of %1 could not be read: no sample of the range "
                                 "decoded.")
                      .arg(sourceName));
  auto finished = writer->finish(MediaTime::invalidTime());
  writer.reset();
  if (!finished) return unwritable(sourceName, output, finished.error().message);
  QString why;
  if (!FileSystem::renameReplacing(scratch.path, output, &why))
    return unwritable(sourceName, output, why);
  scratch.keep = true;
  Result r;
  r.status = Status::written;
  r.bytes = QFileInfo(output).size();
  r.frames = frames;
  return r;
}

qint64 framesOf(double seconds) {
  return std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds * kSampleRate)) : 0;
}

}  // namespace

Result excerpt(const QString& source, double start, double duration, const QString& output,
               const CancelFlag& cancel) {
  FfmpegLog::install();
  const QString name = quoted(source);
  const int stream = soundStream(source, cancel);
  if (cancel.isCancelled()) return cancelled();
  if (stream == -2)
    return failed(
        QStringLiteral("The sound of %1 could not be read: it cannot be opened.").arg(name));
  if (stream < 0) {
    Result r;
    r.status = Status::noAudio;
    return r;
  }
  auto reader =
      AudioSourceReader::open(source, stream, std::max(0.0, start), {kSampleRate, kChannels});
  if (!reader)
    return failed(
        QStringLiteral("The sound of %1 could not be read: its sound stream cannot be decoded.")
            .arg(name));
  qint64 left = framesOf(duration);
  return encode(output, name, cancel, [&](int want, std::vector<float>& out) {
    const int ask = int(std::min<qint64>(want, left));
    if (ask <= 0) return 0;
    const int got = reader->read(ask, out);
    left -= got;
    return got;
  });
}

Result blend(const Blend& b, const QString& output, const CancelFlag& cancel) {
  FfmpegLog::install();
  const QString name = quoted(b.original);
  const int originalStream = soundStream(b.original, cancel);
  const int cleanStream = soundStream(b.clean, cancel);
  if (cancel.isCancelled()) return cancelled();
  if (originalStream < 0 || cleanStream < 0)
    return failed(QStringLiteral("The sound of %1 could not be read: it holds no sound to mix.")
                      .arg(quoted(originalStream < 0 ? b.original : b.clean)));
  auto original = AudioSourceReader::open(b.original, originalStream,
                                          std::max(0.0, b.originalStart), {kSampleRate, kChannels});
  auto clean = AudioSourceReader::open(b.clean, cleanStream, 0, {kSampleRate, kChannels});
  if (!original || !clean)
    return failed(QStringLiteral("The sound of %1 could not be read: its sound stream cannot be "
                                 "decoded.")
                      .arg(quoted(!original ? b.original : b.clean)));
  const float keep = float(1.0 - b.strength);
  const float take = float(b.strength);
  qint64 left = framesOf(b.duration);
  bool originalEnded = false;
  bool cleanEnded = false;
  std::vector<float> a;
  std::vector<float> c;
  return encode(output, name, cancel, [&](int want, std::vector<float>& out) {
    const int ask = int(std::min<qint64>(want, left));
    if (ask <= 0) return 0;
    a.clear();
    c.clear();
    const int gotA = originalEnded ? 0 : original->read(ask, a);
    const int gotC = cleanEnded ? 0 : clean->read(ask, c);
    originalEnded = originalEnded || gotA < ask;
    cleanEnded = cleanEnded || gotC < ask;
    const int n = std::max(gotA, gotC);
    if (n <= 0) return 0;
    out.resize(size_t(n) * kChannels);
    const size_t sa = size_t(gotA) * kChannels;
    const size_t sc = size_t(gotC) * kChannels;
    for (size_t i = 0; i < out.size(); ++i) {
      const float x = i < sa ? a[i] : 0.0f;
      const float y = i < sc ? c[i] : 0.0f;
      out[i] = keep * x + take * y;
    }
    left -= n;
    return n;
  });
}

}  // namespace AudioRangeWriter
