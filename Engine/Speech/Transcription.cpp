#include "Engine/Speech/Transcription.h"

#include "Engine/Speech/TranscriptionError.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/CacheKey.h"
#include "Platform/FileSystem.h"
#include "Platform/Log.h"
#include "Platform/Media/SpeechAudioWriter.h"
#include "Platform/NotificationHub.h"
#include "Platform/SharedJobs.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <deque>

namespace Transcription {

namespace {

constexpr int kMostChunksAtOnce = 3;
const QString kTranscriberKey = QStringLiteral("qor.transcriber");

testing::Limits& limits() {
  static testing::Limits l;
  return l;
}

// Extraction and probing: at most as many at once as chunks in flight. An
// extraction holds its flag, which the pool's stop raises, so quitting
// does not wait for a long file's sound to be written out.
WorkerPool& pool() {
  static WorkerPool& p = Workers::named(QStringLiteral("qor.transcription"), kMostChunksAtOnce,
                                        QThread::InheritPriority);
  return p;
}

SharedJobs<Transcript>& inFlight() {
  static SharedJobs<Transcript> table;  // by cache key; main thread only
  return table;
}

QString mediaName(const QUrl& media) { return QFileInfo(media.path()).completeBaseName(); }

// The failures a person or the model reads name the file and the cause.
TranscriptionError extractionFailed(const QUrl& media, const QString& cause) {
  return TranscriptionError(TranscriptionError::Kind::extractionFailed,
                            QStringLiteral("Could not read the audio out of \"%1\": %2.")
                                .arg(QFileInfo(media.path()).fileName(), cause));
}

void post(const QString& name, const QVariant& payload) {
  NotificationHub::shared().post(name, payload);
}

double onGrid(double seconds) { return std::round(seconds * 600) / 600; }

QCoro::Task<Transcript> send(AudioFile audio) {
  QCoro::Task<Transcript> asking = SpeechRequests::request(currentService(), audio->fileName());
  co_return co_await std::move(asking);
}

QCoro::Task<Transcript> jobBody(QUrl media) {
  const QString name = mediaName(media);
  post(QStringLiteral("qor.agentProgress"), QStringLiteral("Pulling the audio from ") + name);
  bool tooLarge = false;
  std::optional<Transcript> whole;
  try {
    QCoro::Task<AudioFile> extracting = extractCompressedAudio(media);
    AudioFile audio = co_await std::move(extracting);
    post(QStringLiteral("qor.agentProgress"), QStringLiteral("Listening to ") + name);
    QCoro::Task<Transcript> sending = send(std::move(audio));
    whole = co_await std::move(sending);
  } catch (const TranscriptionError& e) {
    if (e.kind() != TranscriptionError::Kind::audioTooLarge) throw;
    tooLarge = true;
  }
  if (!tooLarge) co_return *whole;
  QCoro::Task<Transcript> chunked = chunkedTranscript(media);
  co_return co_await std::move(chunked);
}

QCoro::Task<Transcript> runJob(QUrl media, QString key) {
  QCoro::Task<Transcript> body = jobBody(media);
  Transcript t = co_await std::move(body);
  // Owner-only like every file of the data folder, and never half written.
  if (!AtomicFile::write(QDir(cacheDirectory()).filePath(key + QStringLiteral(".json")),
                         t.encoded())
           .ok())
    Log::line(QStringLiteral("transcription"),
              QStringLiteral("the transcript cache could not be written"));
  post(QStringLiteral("qor.transcriptReady"), media);
  co_return t;
}

QCoro::Task<Transcript> chunk(QUrl media, Range range, CancelFlag cancel) {
  QCoro::Task<AudioFile> extracting = extractCompressedAudio(media, range, cancel);
  AudioFile audio = co_await std::move(extracting);
  QCoro::Task<Transcript> sending = send(std::move(audio));
  co_return co_await std::move(sending);
}

}  // namespace

QString cacheDirectory() { return AppPaths::dataFolder(QStringLiteral("transcripts")); }

QString routeSuffix() {
  const QString value = UserDefaults::standard().string(kTranscriberKey, QStringLiteral("scribe"));
  if (value == u"whisper") return {};
  return QStringLiteral("|") + value + QStringLiteral("_v2");
}

SpeechRequests::Service currentService() {
  const QString value = UserDefaults::standard().string(kTranscriberKey, QStringLiteral("scribe"));
  return value == u"scribe" ? SpeechRequests::Service::scribe : SpeechRequests::Service::whisper;
}

QString cacheKey(const QUrl& media) {
  // CacheKey adds its own "|" before a suffix.
  const QString suffix = routeSuffix();
  return CacheKey::forFile(media.toLocalFile(), CacheKey::TimeFormat::FractionalSeconds,
                           suffix.isEmpty() ? QString() : suffix.mid(1));
}

QString cacheFile(const QUrl& media) {
  return QDir(cacheDirectory()).filePath(cacheKey(media) + QStringLiteral(".json"));
}

std::optional<Transcript> cached(const QUrl& media) {
  QFile file(cacheFile(media));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return Transcript::decoded(file.readAll());
}

QCoro::Task<Transcript> transcript(QUrl media) {
  if (std::optional<Transcript> hit = cached(media)) {
    post(QStringLiteral("qor.transcriptReady"), media);
    co_return *hit;
  }
  const QString key = cacheKey(media);
  // Identical requests meanwhile wait for this one; each gets its own copy.
  co_return co_await inFlight().run(key, [media, key] { return runJob(media, key); });
}

namespace {

QorError transcriptionFailure(const std::exception_ptr& failed) {
  try {
    std::rethrow_exception(failed);
  } catch (const TranscriptionError& e) {
    // Without a service (signed out, no route at this backend) a retry
    // fails the same way: the caller hears it as a service not set up.
    if (e.kind() == TranscriptionError::Kind::noService)
      return QorError::notSignedIn(e.description());
  } catch (...) {
  }
  return QorError::of(failed, QStringLiteral("The operation couldn't be completed."));
}

}  // namespace

QCoro::Task<Result<Transcript>> transcribed(QUrl media) {
  std::exception_ptr failed;
  try {
    QCoro::Task<Transcript> asking = transcript(std::move(media));
    co_return co_await std::move(asking);
  } catch (...) {
    failed = std::current_exception();
  }
  co_return transcriptionFailure(failed);
}

namespace {

// The sound of the footage copied for the service, locked for as long as it
// is on disk: the start's sweep (sweepLeftovers) of another process keeps a
// file that a live one holds, whatever its age.
class HeldAudio : public QTemporaryFile {
 public:
  using QTemporaryFile::QTemporaryFile;
  void hold() { lock_ = FileSystem::FileLock::tryExclusive(fileName()); }

 private:
  std::unique_ptr<FileSystem::FileLock> lock_;
};

}  // namespace

QStringList sweepLeftovers(const QString& folder) {
  if (folder.isEmpty()) return {};
  static const QRegularExpression name(QStringLiteral(R"(^qor-transcribe-[A-Za-z0-9]{6}\.m4a$)"));
  return FileSystem::removeLeftovers(
      folder, {QStringLiteral("qor-transcribe-*.m4a"),
               [](const QString& file) { return name.match(file).hasMatch(); },
               FileSystem::processStart()});
}

QCoro::Task<AudioFile> extractCompressedAudio(QUrl media, std::optional<Range> range,
                                              CancelFlag cancel) {
  using Kind = TranscriptionError::Kind;
  const QString folder = AppPaths::privateTemporaryFolder();
  if (folder.isEmpty())
    throw extractionFailed(media,
                           QStringLiteral("no private temporary folder could be made for it"));
  auto file = std::make_shared<HeldAudio>(
      QDir(folder).filePath(QStringLiteral("qor-transcribe-XXXXXX.m4a")));
  if (!file->open())
    throw extractionFailed(media, QStringLiteral("a temporary file in %1 could not be made (%2)")
                                      .arg(folder, file->errorString()));
  file->hold();
  file->close();  // kept on disk under its name until `file` goes
  const QString source = media.toLocalFile();
  const QString output = file->fileName();
  std::optional<SpeechAudioWriter::Range> part;
  if (range) part = SpeechAudioWriter::Range{range->start, range->duration};
  QFuture<SpeechAudioWriter::Result> writing = pool().run([=] {
    const CancelFlags::Held held = pool().hold(cancel);
    return SpeechAudioWriter::write(source, output, part, cancel);
  });
  const SpeechAudioWriter::Result written = co_await writing;
  switch (written.status) {
    case SpeechAudioWriter::Result::Status::noAudio:
      throw TranscriptionError(Kind::noAudioTrack,
                               QStringLiteral("This media has no audio to transcribe: \"%1\" holds "
                                              "no sound track that can be decoded.")
                                   .arg(QFileInfo(source).fileName()));
    case SpeechAudioWriter::Result::Status::failed:
      // The writer's sentence names the file and the cause.
      Log::line(QStringLiteral("transcription"),
                QStringLiteral("extraction failed: ") + written.message);
      throw TranscriptionError(Kind::extractionFailed, written.message);
    case SpeechAudioWriter::Result::Status::cancelled:
      throw extractionFailed(media, QStringLiteral("the extraction was cancelled"));
    case SpeechAudioWriter::Result::Status::written:
      break;
  }
  if (written.bytes <= 0)
    throw extractionFailed(media, QStringLiteral("the audio file written from it is empty"));
  if (written.bytes >= limits().maxBytes) throw TranscriptionError(Kind::audioTooLarge);
  co_return file;
}

QList<Range> chunkPlan(double duration, double chunkSeconds) {
  QList<Range> plan;
  if (!(duration > 0) || !(chunkSeconds > 0)) return plan;
  for (qsizetype i = 0;; ++i) {
    const double start = double(i) * chunkSeconds;
    if (!(start < duration)) break;
    plan.append(Range{onGrid(start), onGrid(std::min(chunkSeconds, duration - start))});
  }
  return plan;
}

Transcript stitch(const QList<std::optional<Transcript>>& chunks, const QList<double>& offsets) {
  Transcript out;
  QStringList texts;
  QList<TranscriptEvent> events;
  for (qsizetype i = 0; i < chunks.size(); ++i) {
    if (!chunks[i]) continue;
    const Transcript& c = *chunks[i];
    const double o = offsets.value(i);
    if (!out.language && c.language) out.language = c.language;
    texts.append(c.text);
    for (TranscriptWord w : c.words) {
      w.start += o;
      w.end += o;
      if (i >= 1 && w.speaker)
        w.speaker = QStringLiteral("w") + QString::number(i) + QStringLiteral("_") + *w.speaker;
      out.words.append(std::move(w));
    }
    for (TranscriptEvent e : c.events.value_or(QList<TranscriptEvent>{})) {
      e.start += o;
      e.end += o;
      events.append(e);
    }
  }
  if (out.words.isEmpty() && texts.isEmpty())
    throw TranscriptionError(TranscriptionError::Kind::extractionFailed);
  out.text = texts.join(u' ');
  std::stable_sort(
      out.words.begin(), out.words.end(),
      [](const TranscriptWord& a, const TranscriptWord& b) { return a.start < b.start; });
  std::stable_sort(
      events.begin(), events.end(),
      [](const TranscriptEvent& a, const TranscriptEvent& b) { return a.start < b.start; });
  out.events = events;
  return out;
}

QCoro::Task<Transcript> chunkedTranscript(QUrl media) {
  const QString source = media.toLocalFile();
  QFuture<std::optional<SpeechAudioWriter::Info>> probing =
      pool().run([source] { return SpeechAudioWriter::probe(source); });
  const std::optional<SpeechAudioWriter::Info> info = co_await probing;
  if (!info) throw extractionFailed(media, QStringLiteral("it could not be opened again"));
  if (!(info->duration > 0))
    throw extractionFailed(media, QStringLiteral("its length could not be read"));
  const QList<Range> plan = chunkPlan(info->duration, limits().chunkSeconds);

  QList<std::optional<Transcript>> chunkResults(plan.size());
  QList<double> offsets;
  for (const Range& r : plan) offsets.append(r.start);
  std::exception_ptr failure;
  CancelFlag cancel;

  // At most kMostChunksAtOnce chunks run; they are awaited in plan order,
  // and the next one starts when the oldest is done. The first failure
  // cancels the rest, which are still awaited so that none outlives this.
  // (Waking on a signal from whichever chunk ends first would let a queued
  // wake-up reach a coroutine that had already moved on.)
  std::deque<qsizetype> runningIndex;
  std::deque<QCoro::Task<Transcript>> runningTask;
  qsizetype next = 0;
  for (;;) {
    while (!failure && runningTask.size() < std::size_t(kMostChunksAtOnce) && next < plan.size()) {
      runningIndex.push_back(next);
      runningTask.push_back(chunk(media, plan[next], cancel));
      ++next;
    }
    if (runningTask.empty()) break;
    const qsizetype index = runningIndex.front();
    QCoro::Task<Transcript> oldest = std::move(runningTask.front());
    runningIndex.pop_front();
    runningTask.pop_front();
    try {
      Transcript piece = co_await std::move(oldest);
      chunkResults[index] = std::move(piece);
    } catch (...) {
      if (!failure) failure = std::current_exception();
      cancel.cancel();
    }
  }
  if (failure) std::rethrow_exception(failure);
  try {
    co_return stitch(chunkResults, offsets);
  } catch (const TranscriptionError&) {
    throw extractionFailed(
        media, QStringLiteral("none of its %1 parts gave words or text").arg(plan.size()));
  }
}

namespace testing {
void setLimits(Limits l) { limits() = l; }
}  // namespace testing

}  // namespace Transcription
