#include "Engine/Footage/VisualSearch.h"

#include "Engine/Footage/SourceIndexRules.h"
#include "Engine/Footage/SourceStore.h"
#include "Engine/Footage/VisualEmbedder.h"
#include "Engine/Pacing/PlaybackActivity.h"
#include "Platform/Blas.h"
#include "Platform/Log.h"
#include "Platform/NotificationHub.h"
#include "Platform/Uptime.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace VisualSearch {

namespace {

constexpr int kDim = VisualFileIndex::kDimension;

bool byScore(const Hit& a, const Hit& b) { return a.score > b.score; }

}  // namespace

QList<Hit> spans(const std::vector<float>& query, const VisualFileIndex& index, const QUrl& url,
                 int perFile) {
  const qsizetype n = index.count();
  if (n == 0 || perFile <= 0 || query.size() != size_t(kDim) ||
      index.vectors.size() != size_t(n) * kDim)
    return {};
  std::vector<float> score(static_cast<size_t>(n));
  Blas::rowDots(index.vectors.data(), n, kDim, query.data(), score.data());
  return spans(score.data(), index.times.data(), n, double(index.interval), double(index.duration),
               url, perFile);
}

QList<Hit> spans(const float* score, const float* times, qsizetype n, double interval,
                 double duration, const QUrl& url, int perFile) {
  if (n <= 0 || perFile <= 0) return {};
  const float floor = *std::max_element(score, score + n) - kFloorBelowBest;
  const double half = interval / 2;
  const double gap = kGapIntervals * interval;
  QList<Hit> hits;
  qsizetype i = 0;
  while (i < n) {
    if (score[i] < floor) {
      ++i;
      continue;
    }
    qsizetype last = i, peak = i, j = i + 1;
    for (; j < n; ++j) {
      if (score[j] < floor || double(times[j]) - double(times[last]) > gap) break;
      if (score[j] > score[peak]) peak = j;
      last = j;
    }
    Hit hit;
    hit.url = url;
    hit.start = std::max(0.0, double(times[i]) - half);
    hit.end = std::max(hit.start + kShortestSpan, std::min(double(times[last]) + half, duration));
    hit.score = score[peak];
    hit.peakTime = times[peak];
    hits.append(hit);
    i = j;
  }
  std::stable_sort(hits.begin(), hits.end(), byScore);
  if (hits.size() > perFile) hits.resize(perFile);
  return hits;
}

QList<Hit> rank(QList<Hit> hits, int limit) {
  std::stable_sort(hits.begin(), hits.end(), byScore);
  if (hits.isEmpty()) return hits;
  const float threshold = std::max(kShareOfBest * hits.first().score, kLowestScore);
  QList<Hit> kept;
  for (const Hit& h : hits) {
    if (kept.size() >= limit) break;
    if (h.score >= threshold) kept.append(h);
  }
  return kept;
}

Seams defaultSeams() {
  Seams s;
  s.embedText = &VisualEmbedder::embedText;
  s.index = [](const QUrl& url) { return VisualIndex::shared().index(url); };
  return s;
}

QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile) {
  return search(query, urls, limit, perFile, defaultSeams());
}

std::vector<float> queryVector(const QString& query,
                               const std::function<std::vector<float>(const QString&)>& embed) {
  // The scoring's threads are capped once.
  static std::once_flag capped;
  std::call_once(capped, [] { Blas::setThreads(VisualModels::visualThreads()); });
  std::vector<float> q = embed(query);
  if (q.size() != size_t(kDim))
    throw VisualSearchError::model(
        QStringLiteral("the text encoder gave %1 values, not %2").arg(q.size()).arg(kDim));
  return q;
}

QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile,
                  const Seams& seams) {
  const std::vector<float> q = queryVector(query, seams.embedText);
  QList<Hit> hits;
  for (const QUrl& url : urls) {
    const std::shared_ptr<const VisualFileIndex> index = seams.index(url);
    if (index) hits.append(spans(q, *index, url, perFile));
  }
  return rank(std::move(hits), limit);
}

Result<QList<Hit>> answered(const std::function<QList<Hit>()>& searching) {
  try {
    return searching();
  } catch (...) {
    return QorError::of(std::current_exception(),
                        QStringLiteral("The operation couldn't be completed."));
  }
}

}  // namespace VisualSearch

// ---- the indexer of attached sources

namespace {

const QString kLog = QStringLiteral("source-index");

bool rootExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

std::optional<SourceIndexer::Services>& preparedIndexerServices() {
  static std::optional<SourceIndexer::Services> prepared;
  return prepared;
}

}  // namespace

// The files of one pass still to look at, shared by its workers.
struct SourceIndexer::PassQueue {
  std::mutex lock;
  QList<MediaSources::File> files;
  std::optional<MediaSources::File> take() {
    std::lock_guard guard(lock);
    if (files.isEmpty()) return std::nullopt;
    return files.takeFirst();
  }
  bool isEmpty() {
    std::lock_guard guard(lock);
    return files.isEmpty();
  }
};

SourceIndexer::Services SourceIndexer::defaultServices() {
  Services s;
  s.scan = [](const MediaSource& source) { return MediaSources::scan(source); };
  s.look = [](const QString& path, int frames, const CancelFlag& stop) {
    static const SourceLook::Services services = SourceLook::defaultServices();
    return SourceLook::look(path, frames, services, stop);
  };
  s.embedText = &VisualEmbedder::embedText;
  s.isInstalled = &VisualModels::isInstalled;
  s.install = &VisualModels::install;
  s.machine = MachineState::systemReaders();
  s.processors = [] { return QThread::idealThreadCount(); };
  s.playing = &PlaybackActivity::decoderBusy;
  s.lastTouch = &PlaybackActivity::lastTouchUptime;
  s.now = &Uptime::now;
  s.note = [](QString line) {
    NotificationHub::shared().post(QStringLiteral("qor.agentWhisper"), line);
  };
  return s;
}

void SourceIndexer::prepareShared(Services services) {
  preparedIndexerServices() = std::move(services);
}

SourceIndexer& SourceIndexer::shared() {
  // Never destroyed; its threads stop with the application object, so no
  // decode runs while the process tears down its statics.
  static auto* indexer = [] {
    auto* made = new SourceIndexer(preparedIndexerServices().value_or(defaultServices()));
    if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
    Workers::stopWithApplication(made->workerThreads_);
    Workers::stopWithApplication(made->drainThread_);
    return made;
  }();
  return *indexer;
}

SourceIndexer::SourceIndexer(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      drainThread_(QStringLiteral("qor.sourceIndex"), 1, QThread::LowPriority,
                   WorkerPool::Queued::run),
      workerThreads_(QStringLiteral("qor.sourceIndex"), kMostWorkers, QThread::LowPriority,
                     WorkerPool::Queued::run) {
  // A service left empty is the real one.
  const Services real = defaultServices();
  if (!services_.scan) services_.scan = real.scan;
  if (!services_.look) services_.look = real.look;
  if (!services_.embedText) services_.embedText = real.embedText;
  if (!services_.isInstalled) services_.isInstalled = real.isInstalled;
  if (!services_.install) services_.install = real.install;
  if (!services_.machine.thermal) services_.machine.thermal = real.machine.thermal;
  if (!services_.machine.lowPower) services_.machine.lowPower = real.machine.lowPower;
  if (!services_.processors) services_.processors = real.processors;
  if (!services_.playing) services_.playing = real.playing;
  if (!services_.lastTouch) services_.lastTouch = real.lastTouch;
  if (!services_.now) services_.now = real.now;
  if (!services_.note) services_.note = real.note;
  for (WorkerPool* pool : {&drainThread_, &workerThreads_})
    pool->onStop([this] {
      stop_.cancel();
      wake();
    });
}

SourceIndexer::~SourceIndexer() { stopWork(); }

void SourceIndexer::stopWork() {
  drainThread_.stop();
  workerThreads_.stop();
}

bool SourceIndexer::isWorking() const {
  return drainThread_.activeThreads() > 0 || workerThreads_.activeThreads() > 0;
}

void SourceIndexer::post(std::function<void()> onMain) {
  QMetaObject::invokeMethod(this, std::move(onMain), Qt::QueuedConnection);
}

void SourceIndexer::pause(double seconds, const std::function<bool()>& until) {
  if (stop_.isCancelled() || (until && until())) return;
  if (services_.wait) {
    services_.wait(seconds);
    return;
  }
  std::unique_lock guard(waitLock_);
  woken_.wait_for(guard, std::chrono::duration<double>(seconds),
                  [&] { return stop_.isCancelled() || (until && until()); });
}

void SourceIndexer::wake() {
  { std::lock_guard guard(waitLock_); }
  woken_.notify_all();
}

// ---- queueing and asking

void SourceIndexer::ensure(const QList<MediaSource>& sources) {
  QList<MediaSource> kept;
  for (const MediaSource& s : sources)
    if (rootExists(s.path)) kept.append(s);
  if (kept.isEmpty() || stop_.isCancelled()) return;
  std::lock_guard guard(lock_);
  for (const MediaSource& s : kept) {
    const bool waiting = std::any_of(pending_.cbegin(), pending_.cend(),
                                     [&](const MediaSource& p) { return p.path == s.path; });
    if (!waiting) pending_.append(s);
  }
  if (worker_) return;
  worker_ = true;
  drainThread_.start([this] { drain(); });
}

void SourceIndexer::hurry(double seconds) {
  const double until = services_.now() + seconds;
  std::lock_guard guard(lock_);
  hurryUntil_ = std::max(hurryUntil_, until);
}

bool SourceIndexer::isHurried() const {
  const double now = services_.now();
  std::lock_guard guard(lock_);
  return hurryUntil_ > now;
}

int SourceIndexer::width(bool hurried) const {
  return SourceIndexRules::width(services_.processors(), hurried, services_.machine.thermal(),
                                 services_.machine.lowPower());
}

SourceIndexer::Coverage SourceIndexer::coverage(const QList<MediaSource>& sources) {
  Coverage c;
  for (const MediaSource& s : sources) {
    if (const auto found = progress_.constFind(s.path); found != progress_.cend()) {
      c.done += found->done + found->skipped;
      c.total += found->total;
      continue;
    }
    // No pass since launch: what the store holds for the files as the
    // latest scan found them (a file changed since has another stamp).
    const Progress stored = storedProgress(s, files(s), kCoarse, nullptr);
    c.done += stored.done;
    c.total += stored.total;
  }
  return c;
}

SourceIndexer::Progress SourceIndexer::storedProgress(const MediaSource& source,
                                                      const QList<MediaSources::File>& scanned,
                                                      int frames, QList<MediaSources::File>* todo) {
  Progress progress;
  // No candidate (a folder gone, or nothing to look at): no store is opened.
  if (std::none_of(scanned.cbegin(), scanned.cend(), &SourceIndexRules::isCandidate))
    return progress;
  SourceStore& store = SourceStore::store(source.path);
  for (const MediaSources::File& f : scanned) {
    if (!SourceIndexRules::isCandidate(f)) continue;
    ++progress.total;
    const std::optional<SourceStore::Record> record = store.record(f.path);
    // The scan has just read the file's size and time: no second stat.
    const SourceStore::Stamp stamp =
        f.modified
            ? SourceStore::Stamp{f.size,
                                 qint64(std::trunc(double(f.modified->toMSecsSinceEpoch()) / 1000))}
            : SourceStore::stamp(f.path);
    const bool coarse = SourceIndexRules::isComplete(record, stamp, kCoarse);
    const bool dense = SourceIndexRules::isComplete(record, stamp, kDense);
    progress.done += coarse ? 1 : 0;
    progress.dense += dense ? 1 : 0;
    if (todo && !(frames <= kCoarse ? coarse : dense)) todo->append(f);
  }
  return progress;
}

QList<MediaSources::File> SourceIndexer::files(const MediaSource& source) {
  {
    std::lock_guard guard(lock_);
    if (const auto found = scans_.constFind(source.path); found != scans_.cend()) return *found;
  }
  QList<MediaSources::File> scanned = services_.scan(source);
  std::lock_guard guard(lock_);
  scans_.insert(source.path, scanned);
  return scanned;
}

QList<VisualSearch::Hit> SourceIndexer::search(const QString& query,
                                               const QList<MediaSource>& sources, int limit,
                                               int perFile) {
  const auto& prepared = preparedIndexerServices();
  return searchWith(query, sources, limit, perFile,
                    prepared && prepared->embedText ? prepared->embedText
                                                    : std::function(&VisualEmbedder::embedText));
}

QList<VisualSearch::Hit> SourceIndexer::searchWith(
    const QString& query, const QList<MediaSource>& sources, int limit, int perFile,
    const std::function<std::vector<float>(const QString&)>& embedText) {
  const std::vector<float> q = VisualSearch::queryVector(query, embedText);
  QList<VisualSearch::Hit> hits;
  for (const MediaSource& s : sources)
    if (rootExists(s.path)) hits.append(SourceStore::store(s.path).search(q, perFile));
  return VisualSearch::rank(std::move(hits), limit);
}

// ---- the drain

void SourceIndexer::drain() {
  post([this] {
    if (isRunning_) return;
    isRunning_ = true;
    emit isRunningChanged(true);
  });
  auto finish = [this] {
    // Called with lock_ held: pending_ found empty and worker_ cleared in
    // one hold, so a source queued meanwhile starts a new drain.
    worker_ = false;
    post([this] {
      std::lock_guard guard(lock_);
      if (worker_ || !isRunning_) return;  // a new drain has begun
      isRunning_ = false;
      emit isRunningChanged(false);
    });
  };
  for (;;) {
    if (!services_.isInstalled()) {
      if (const std::optional<QString> failure = failureOf(services_.install)) {
        std::lock_guard guard(lock_);
        if (lastFailure_ != *failure)
          Log::line(kLog, QStringLiteral("models not installed: ") + *failure);
        lastFailure_ = *failure;
        pending_.clear();
        finish();
        return;
      }
    }
    QList<MediaSource> swept;
    for (;;) {
      std::optional<MediaSource> next;
      {
        std::lock_guard guard(lock_);
        if (!pending_.isEmpty() && !stop_.isCancelled()) next = pending_.takeFirst();
      }
      if (!next) break;
      swept.append(*next);
      sweep(*next, kCoarse);
    }
    for (const MediaSource& s : std::as_const(swept)) {
      if (stop_.isCancelled()) break;
      sweep(s, kDense);
    }
    std::lock_guard guard(lock_);
    if (pending_.isEmpty() || stop_.isCancelled()) {
      finish();
      return;
    }
  }
}

void SourceIndexer::sweep(const MediaSource& source, int frames) {
  const QList<MediaSources::File> scanned = services_.scan(source);
  {
    std::lock_guard guard(lock_);
    scans_.insert(source.path, scanned);
  }
  QList<MediaSources::File> todo;
  const Progress progress = storedProgress(source, scanned, frames, &todo);
  post([this, path = source.path, progress] {
    progress_.insert(path, progress);
    emit progressChanged();
  });
  if (todo.isEmpty() || stop_.isCancelled()) return;

  PassQueue queue;
  queue.files = todo;
  int started = 0;
  auto startUpTo = [&](int count) {
    for (; started < count; ++started)
      workerThreads_.start([this, &queue, source, frames] { work(queue, source, frames); });
  };
  startUpTo(width(isHurried()));
  while (started < kMostWorkers && !stop_.isCancelled()) {
    // Ends early once the workers have taken every file.
    pause(kWidthCheck, [&queue] { return queue.isEmpty(); });
    const int now = width(isHurried());
    if (queue.isEmpty()) break;
    startUpTo(now);
  }
  // The pool serves this pass only: one drain runs at a time.
  workerThreads_.waitForDone();
  if (stop_.isCancelled()) return;
  if (const std::optional<QString> line = SourceIndexRules::note(frames, todo.size(), source.name))
    post([this, text = *line] { services_.note(text); });
}

void SourceIndexer::work(PassQueue& queue, const MediaSource& source, int frames) {
  while (!stop_.isCancelled()) {
    const std::optional<MediaSources::File> file = queue.take();
    if (queue.isEmpty()) wake();  // the width checks are over
    if (!file) return;
    // The source went away (a drive pulled): the rest waits for a later pass.
    if (!rootExists(source.path)) return;
    if (!paced()) return;
    lookAt(*file, frames, source);
  }
}

bool SourceIndexer::paced() {
  const bool hurried = isHurried();  // for the whole wait of this file
  for (;;) {
    if (stop_.isCancelled()) return false;
    const SourceIndexRules::Pace pace =
        SourceIndexRules::pace(services_.playing(), services_.now() - services_.lastTouch(),
                               hurried, services_.machine.thermal(), services_.machine.lowPower());
    switch (pace) {
      case SourceIndexRules::Pace::go:
        return true;
      case SourceIndexRules::Pace::held:
        pause(SourceIndexRules::kHeldWait);
        break;
      case SourceIndexRules::Pace::busy:
        pause(SourceIndexRules::kBusyWait);
        break;
    }
  }
}

void SourceIndexer::lookAt(const MediaSources::File& file, int frames, const MediaSource& source) {
  SourceStore& store = SourceStore::store(source.path);
  const QString root = source.path;
  auto counted = [this, root, frames] {
    post([this, root, frames] {
      if (const auto found = progress_.find(root); found != progress_.end())
        ++(frames == kCoarse ? found->done : found->dense);
      ++epoch_;
      emit progressChanged();
      emit epochChanged(epoch_);
    });
  };
  auto skipped = [this, root] {
    post([this, root] {
      if (const auto found = progress_.find(root); found != progress_.end()) {
        ++found->skipped;
        emit progressChanged();
      }
    });
  };
  auto retryLater = [&](const QString& why) {
    Log::line(kLog, QFileInfo(file.path).fileName() + QStringLiteral(": ") + why);
    skipped();
  };

  if (const std::optional<SourceStore::Record> twin = store.twin(file.path, file.size, frames);
      twin && store.copy(*twin, file.path)) {
    counted();
    return;
  }
  try {
    const SourceLook::Looked looked = services_.look(file.path, frames, stop_);
    QString why;
    if (store.append(file.path, looked.duration, looked.interval, looked.times, looked.vectors,
                     &why)) {
      counted();
    } else {
      Log::line(kLog, why);
      post([this, root, why] {
        if (const auto found = progress_.find(root); found != progress_.end()) {
          ++found->skipped;
          found->unsaved = why;
          emit progressChanged();
        }
      });
    }
  } catch (const CancelledError&) {
    return;
  } catch (const VisualSearchError& e) {
    if (e.kind() != VisualSearchError::Kind::noPicture) {
      retryLater(e.description());
      return;
    }
    // Nothing to sample in it: recorded empty, so it counts as done at both
    // levels until it changes.
    store.append(file.path, 0, 0, {}, {});
    skipped();
  } catch (const std::exception& e) {
    retryLater(QString::fromUtf8(e.what()));
  }
}
