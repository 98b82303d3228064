#include "Engine/WebMotion/WebBake.h"

#include "Engine/WebMotion/BakeWriter.h"
#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/Framing.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/NotificationHub.h"
#include "Platform/Uptime.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonDocument>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace WebMotionBaker {

namespace {

const QString kLog = QStringLiteral("web-motion");

// A bake in flight: joiners wait on its future.
struct Running {
  QPromise<BakeResult<QString>> promise;
};

struct Failure {
  QString text;
  double at = 0;    // Uptime::now() of the failure
  int retries = 0;  // renderer-started bakes after the first failure
};

// Main thread only.
QHash<QString, std::shared_ptr<Running>>& running() {
  static QHash<QString, std::shared_ptr<Running>> table;
  return table;
}
std::function<double()>& clockOverride() {
  static std::function<double()> clock;
  return clock;
}
double now() { return clockOverride() ? clockOverride()() : Uptime::now(); }

QHash<QString, Failure>& failures() {
  static QHash<QString, Failure> table;
  return table;
}

// Owner-only, as every file of the data folder (AtomicFile).
void writeFile(const QString& path, const QByteArray& bytes) { AtomicFile::write(path, bytes); }

struct FrameResult {
  int frame = 0;
  std::optional<QByteArray> encoded;  // the capture, still encoded
  std::optional<BakeError> error;
  std::optional<QList<QVariantMap>> measurement;
  double seekMs = 0, captureMs = 0, measureMs = 0;
};

QCoro::Task<FrameResult> captureFrame(std::shared_ptr<WebPage> page, int frame, double fps) {
  FrameResult out;
  out.frame = frame;
  QElapsedTimer clock;
  clock.start();
  if (std::optional<BakeError> e = co_await page->seek(frame / fps, frame)) {
    out.error = e;
    co_return out;
  }
  out.seekMs = clock.nsecsElapsed() / 1e6;
  clock.restart();
  BakeResult<QByteArray> shot = co_await page->capture();
  if (auto* e = std::get_if<BakeError>(&shot)) {
    out.error = *e;
    co_return out;
  }
  out.captureMs = clock.nsecsElapsed() / 1e6;
  out.encoded = std::get<QByteArray>(std::move(shot));
  clock.restart();
  BakeResult<QList<QVariantMap>> measured = co_await page->measureElements();
  if (auto* m = std::get_if<QList<QVariantMap>>(&measured)) out.measurement = *m;
  out.measureMs = clock.nsecsElapsed() / 1e6;
  co_return out;
}

// One frame through the encoder: written, or the error that stopped it.
struct Written {
  int frame = 0;
  std::optional<BakeError> error;
  std::optional<Framing> framing;  // the midpoint frame's
  double decodeMs = 0, encodeMs = 0;
};

struct Decoded {
  BakeResult<QImage> picture;
  double ms = 0;
};

// Awaits `future` on the main thread without blocking it.
template <typename T>
QCoro::Task<T> awaitFuture(QFuture<T> future) {
  if (!future.isFinished()) {
    QFutureWatcher<T> watcher;
    watcher.setFuture(future);
    if (!future.isFinished()) co_await qCoro(&watcher, &QFutureWatcherBase::finished);
  }
  co_return future.result();
}

// Decodes the captured frames and appends them to the movie in frame order
// on threads of its own, so the pages capture the next frames meanwhile:
// the browser encodes frame n + 1 while this process decodes and encodes
// frame n. Decoding runs on up to `decoders` threads; appending (and the
// writer's finish) on one thread at a time, in the order frames were
// pushed. Each written frame is handed to `written` on the main thread as
// soon as it is in the movie, in frame order. After the first failed frame
// nothing more is appended or handed over.
//
// Thread contract: push, drain, finish and abandon on the main thread;
// the writer is driven only by the encoder's one writing thread.
class BakeEncoder {
 public:
  BakeEncoder(std::unique_ptr<BakeWriter> writer, int decoders, int midpoint,
              std::function<void(const Written&)> written)
      : writer_(std::move(writer)),
        midpoint_(midpoint),
        written_(std::move(written)),
        decodePool_(QStringLiteral("qor.webBake.decode"), std::max(1, decoders),
                    QThread::InheritPriority, WorkerPool::Queued::run),
        writePool_(QStringLiteral("qor.webBake.write"), 1, QThread::InheritPriority,
                   WorkerPool::Queued::run) {}
  ~BakeEncoder() { abandon(); }

  void push(int frame, QByteArray encoded) {
    QFuture<Decoded> decoded = decodePool_.run([encoded = std::move(encoded)] {
      QElapsedTimer clock;
      clock.start();
      BakeResult<QImage> picture = WebPage::decodeStraight(encoded);
      return Decoded{std::move(picture), clock.nsecsElapsed() / 1e6};
    });
    BakeWriter* writer = writer_.get();
    std::atomic<bool>* stopped = &stopped_;
    const int midpoint = midpoint_;
    QFuture<Written> future = writePool_.run([writer, stopped, midpoint, frame, decoded]() mutable {
      Written w;
      w.frame = frame;
      const Decoded d = decoded.result();
      const BakeResult<QImage>& picture = d.picture;
      w.decodeMs = d.ms;
      if (stopped->load()) {
        w.error = BakeError::writerFailed(QStringLiteral("an earlier frame failed"));
        return w;
      }
      if (const auto* e = std::get_if<BakeError>(&picture)) {
        stopped->store(true);
        w.error = *e;
        return w;
      }
      const QImage& image = std::get<QImage>(picture);
      QElapsedTimer clock;
      clock.start();
      if (std::optional<BakeError> e = writer->append(image, frame)) {
        stopped->store(true);
        w.error = e;
        return w;
      }
      w.encodeMs = clock.nsecsElapsed() / 1e6;
      if (frame == midpoint) w.framing = Framing::measure(image);
      return w;
    });
    auto* watcher = new QFutureWatcher<Written>;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this] { collect(); });
    watcher->setFuture(future);
    pending_.push_back({future, watcher});
  }

  // Waits until at most `keep` frames are still on their way. The first
  // failed frame's error.
  QCoro::Task<std::optional<BakeError>> drain(size_t keep) {
    while (pending_.size() > keep && !error_) {
      QFuture<Written> next = pending_.front().future;
      co_await awaitFuture(std::move(next));
      collect();
    }
    co_return error_;
  }

  // Closes the movie once every pushed frame is written (drain(0) first).
  QCoro::Task<std::optional<BakeError>> finish() {
    BakeWriter* writer = writer_.get();
    QFuture<std::optional<BakeError>> done = writePool_.run([writer] { return writer->finish(); });
    std::optional<BakeError> e = co_await awaitFuture(std::move(done));
    writer_.reset();
    co_return e;
  }

  // Stops appending, waits for the threads and closes nothing.
  void abandon() {
    stopped_.store(true);
    decodePool_.waitForDone();
    writePool_.waitForDone();
    for (Entry& entry : pending_) release(entry);
    pending_.clear();
    writer_.reset();
  }

 private:
  struct Entry {
    QFuture<Written> future;
    QFutureWatcher<Written>* watcher;  // deleted later: it may be signalling
  };

  static void release(Entry& entry) {
    entry.watcher->disconnect();
    entry.watcher->deleteLater();
  }

  // Hands over the frames written so far, in order.
  void collect() {
    while (!pending_.empty() && pending_.front().future.isFinished()) {
      const Written w = pending_.front().future.result();
      release(pending_.front());
      pending_.pop_front();
      if (error_) continue;
      if (w.error)
        error_ = w.error;
      else
        written_(w);
    }
  }

  std::unique_ptr<BakeWriter> writer_;
  const int midpoint_;
  std::function<void(const Written&)> written_;
  std::optional<BakeError> error_;
  std::atomic<bool> stopped_{false};
  // The encoder's own: a write waits for its frame's decode, so neither
  // drops a queued job; abandon() and the destructor wait for both.
  WorkerPool decodePool_;
  WorkerPool writePool_;
  std::deque<Entry> pending_;
};

QString partialPath(const Job& job) {
  return directory() + u'/' + job.key() + u'-' +
         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() +
         QStringLiteral(".partial.mov");
}

// Awaits the future of a bake that another caller started.
QCoro::Task<BakeResult<QString>> join(QFuture<BakeResult<QString>> future) {
  if (!future.isFinished()) {
    QFutureWatcher<BakeResult<QString>> watcher;
    watcher.setFuture(future);
    if (!future.isFinished()) co_await qCoro(&watcher, &QFutureWatcherBase::finished);
  }
  if (future.resultCount() == 0) co_return BakeError::loadFailed(QStringLiteral("bake abandoned"));
  co_return future.result();
}

}  // namespace

QString didBakeNotification() { return QStringLiteral("WebMotionBaker.didBake"); }

int workerCount(int processors) { return std::min(3, std::max(1, processors / 3)); }

double timeLimit(double duration) { return std::max(12 * duration, 120.0); }

int perFrameMs(double elapsedSeconds, int framesDone) {
  return int(elapsedSeconds * 1000 / std::max(1, framesDone));
}

void removeStalePartials() {
  const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
  const QFileInfoList partials =
      QDir(directory())
          .entryInfoList({QStringLiteral("*.partial.mov")}, QDir::Files | QDir::NoSymLinks);
  for (const QFileInfo& f : partials)
    if (f.lastModified().toUTC() < dayAgo) QFile::remove(f.absoluteFilePath());
}

QCoro::Task<BakeResult<QString>> render(Job job, AssetURLProvider assets, Progress progress,
                                        RenderLimits limits) {
  if (job.html.trimmed().isEmpty()) co_return BakeError::emptyDocument();
  const QString movie = moviePath(job);
  if (QFileInfo::exists(movie)) co_return movie;

  const int workers =
      std::max(1, limits.workers.value_or(workerCount(QThread::idealThreadCount())));
  QString error;
  std::unique_ptr<Browser> browser = startBrowser(&error);
  if (!browser) co_return BakeError::loadFailed(error);
  std::vector<std::shared_ptr<WebPage>> pages;
  for (int i = 0; i < workers; ++i) {
    BakeResult<std::shared_ptr<WebPage>> loaded = co_await WebPage::load(*browser, job, assets);
    if (auto* e = std::get_if<BakeError>(&loaded)) co_return *e;
    pages.push_back(std::get<std::shared_ptr<WebPage>>(std::move(loaded)));
  }

  const QString partial = partialPath(job);
  const QString framingFile = Framing::sidecar(job);
  auto opened = BakeWriter::open(partial, job.width, job.height, job.fps);
  if (auto* e = std::get_if<BakeError>(&opened)) {
    QFile::remove(partial);
    co_return *e;
  }
  const double limit = limits.timeLimitSeconds.value_or(timeLimit(job.duration));
  const double start = Uptime::now();
  const int total = job.durationInFrames();
  const int midpoint = total / 2;
  Elements record;
  int captured = 0;  // frames captured and handed to the encoder
  int written = 0;   // frames in the movie
  auto onWritten = [&](const Written& w) {
    if (limits.times) {
      limits.times->decodeMs += w.decodeMs;
      limits.times->encodeMs += w.encodeMs;
    }
    if (w.framing)
      writeFile(framingFile, QJsonDocument(w.framing->toJson()).toJson(QJsonDocument::Compact));
    ++written;
    if (progress) progress(double(w.frame + 1) / total);
  };
  BakeEncoder encoder(std::get<std::unique_ptr<BakeWriter>>(std::move(opened)), workers, midpoint,
                      onWritten);
  // Every way out from here removes the partial movie and the framing
  // sidecar of a bake that did not finish.
  auto failed = [&](const BakeError& e) -> BakeResult<QString> {
    encoder.abandon();
    QFile::remove(partial);
    QFile::remove(framingFile);
    Log::line(kLog, job.key() + QStringLiteral(": ") + e.errorDescription().left(200));
    return e;
  };
  while (captured < total) {
    const double elapsed = Uptime::now() - start;
    if (elapsed >= limit) co_return failed(BakeError::timeout(perFrameMs(elapsed, written)));
    // No protocol call may outlast the deadline.
    const int callMs = std::max(500, int((limit - elapsed) * 1000));
    const int end = std::min(captured + workers, total);
    std::vector<QCoro::Task<FrameResult>> tasks;
    for (int f = captured; f < end; ++f) {
      WebPage& page = *pages[size_t(f - captured)];
      page.page().setCallTimeout(callMs);
      tasks.push_back(captureFrame(pages[size_t(f - captured)], f, job.fps));
    }
    std::vector<FrameResult> results;
    for (auto& task : tasks) results.push_back(co_await std::move(task));
    for (const FrameResult& r : results) {
      if (!r.error) continue;
      // A call that ran out of time killed the browser: the page hung.
      if (!browser->isRunning())
        co_return failed(
            BakeError::timeout(perFrameMs(Uptime::now() - start, std::max(1, written))));
      co_return failed(*r.error);
    }
    for (FrameResult& r : results) {
      if (limits.times) {
        limits.times->seekMs += r.seekMs;
        limits.times->captureMs += r.captureMs;
        limits.times->measureMs += r.measureMs;
      }
      if (r.measurement)
        record.add(*r.measurement, r.frame == midpoint);
      else
        record.addEmptyRow();
      encoder.push(r.frame, std::move(*r.encoded));
    }
    captured = end;
    // One batch may stay on its way while the pages capture the next.
    if (std::optional<BakeError> e = co_await encoder.drain(size_t(workers))) co_return failed(*e);
  }
  if (std::optional<BakeError> e = co_await encoder.drain(0)) co_return failed(*e);
  QElapsedTimer finishing;
  finishing.start();
  if (std::optional<BakeError> e = co_await encoder.finish()) co_return failed(*e);
  if (limits.times) limits.times->encodeMs += finishing.nsecsElapsed() / 1e6;
  pages.clear();
  browser.reset();
  if (!record.elements.isEmpty()) {
    writeFile(Elements::sidecar(job),
              QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
    Elements::store(job.key(), record);
  }
  QFile::remove(movie);
  if (!QFile::rename(partial, movie)) {
    QFile::remove(partial);
    co_return BakeError::writerFailed(
        QStringLiteral("the finished movie could not be moved into place"));
  }
  co_return movie;
}

QCoro::Task<BakeResult<QString>> bake(Job job, AssetURLProvider assets, Progress progress,
                                      RenderLimits limits) {
  const QString key = job.key();
  const QString movie = moviePath(job);
  if (QFileInfo::exists(movie)) co_return movie;
  if (const auto it = running().constFind(key); it != running().constEnd()) {
    QFuture<BakeResult<QString>> joined = (*it)->promise.future();
    co_return co_await join(std::move(joined));
  }
  static bool swept = false;
  if (!swept) {
    swept = true;
    removeStalePartials();
  }
  auto entry = std::make_shared<Running>();
  entry->promise.start();
  running().insert(key, entry);
  BakeResult<QString> result =
      co_await render(std::move(job), std::move(assets), std::move(progress), limits);
  running().remove(key);
  if (const auto* e = std::get_if<BakeError>(&result)) {
    Failure& f = failures()[key];
    f.text = e->errorDescription();
    f.at = now();
  } else {
    failures().remove(key);
    NotificationHub::shared().post(
        didBakeNotification(), QVariant::fromValue(QUrl::fromLocalFile(std::get<QString>(result))));
  }
  entry->promise.addResult(result);
  entry->promise.finish();
  co_return result;
}

QList<Job> webJobs(const QList<MotionLayer>& layers, QSizeF canvas, double clipDuration) {
  QList<Job> out;
  if (layers.isEmpty()) return out;
  const QSize size(int(std::lround(canvas.width())), int(std::lround(canvas.height())));
  std::function<void(const QList<MotionLayer>&, double)> walk = [&](const QList<MotionLayer>& list,
                                                                    double duration) {
    for (const MotionLayer& layer : list) {
      if (layer.kind == MotionLayer::Kind::group)
        walk(layer.children.value_or(QList<MotionLayer>()),
             layer.childDurationSec.value_or(duration));
      else if (layer.kind == MotionLayer::Kind::web)
        out.append(Job(layer, size, duration));
    }
  };
  walk(layers, clipDuration);
  QSet<QString> seen;
  QList<Job> unique;
  for (const Job& job : out)
    if (!seen.contains(job.key())) {
      seen.insert(job.key());
      unique.append(job);
    }
  return unique;
}

QCoro::Task<QStringList> bakeAll(MotionSpec spec, QSizeF canvas, AssetURLProvider assets,
                                 Progress progress) {
  const QList<Job> jobs = webJobs(spec.layers, canvas, spec.durationSeconds);
  const int n = int(jobs.size());
  QStringList lines;
  for (int i = 0; i < n; ++i) {
    const Job& job = jobs[i];
    if (!QFileInfo::exists(moviePath(job))) {
      Progress part;
      if (progress) part = [progress, i, n](double p) { progress((i + p) / n); };
      BakeResult<QString> r = co_await bake(job, assets, part);
      if (auto* e = std::get_if<BakeError>(&r)) {
        lines.append(QStringLiteral("web layer could not be baked: ") + e->errorDescription());
        continue;
      }
    }
    QFile f(Framing::sidecar(job));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const std::optional<Framing> framing =
        Framing::fromJson(QJsonDocument::fromJson(f.read(1 << 16)).object());
    if (framing) lines.append(framing->note(i + 1, n));
  }
  co_return lines;
}

bool isBaking(const QString& key) { return running().contains(key); }

int retries(const QString& key) { return failures().value(key).retries; }

void setClockForTests(std::function<double()> clock) { clockOverride() = std::move(clock); }

std::optional<QString> failure(const QString& key) {
  const auto it = failures().constFind(key);
  if (it == failures().constEnd()) return std::nullopt;
  return it->text;
}

void requestBake(const MotionLayer& layer, QSize canvas, double clipDuration,
                 AssetURLProvider assets) {
  Job job(layer, canvas, clipDuration);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [job = std::move(job), assets = std::move(assets)] {
        const QString key = job.key();
        if (running().contains(key)) return;
        if (auto it = failures().find(key); it != failures().end()) {
          // A failed key is retried after 60 s, at most three times.
          if (it->retries >= 3 || now() - it->at < 60) return;
          ++it->retries;
        }
        [](Job job, AssetURLProvider assets) -> QCoro::Task<void> {
          // A named value, not a braced temporary in the awaited call: GCC
          // 12 destroys such temporaries twice inside coroutines.
          Progress noProgress;
          co_await bake(std::move(job), std::move(assets), std::move(noProgress));
        }(job, assets);
      },
      Qt::QueuedConnection);
}

}  // namespace WebMotionBaker
