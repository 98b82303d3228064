#include "Engine/Subject/SubjectMaskCache.h"

#include "Engine/Model/ProjectState.h"
#include "Engine/Subject/SubjectFootage.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/NotificationHub.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::atomic<SubjectMaskCache*> replacement{nullptr};

// Segmentations of the whole process: at most two at once.
QSemaphore& gate() {
  static QSemaphore* g = new QSemaphore(2);
  return *g;
}
std::atomic<int> segmenting{0};
std::atomic<int> peakSegmenting{0};

constexpr int kInFlightLimit = 4;
constexpr int kPrefetchBlock = 16;
constexpr int kTolerance = 2;
constexpr int kAheadSeconds = 3;

// Segmentation work under the gate.
template <typename Work>
auto gated(const Work& work) {
  gate().acquire();
  const int now = ++segmenting;
  int seen = peakSegmenting.load();
  while (now > seen && !peakSegmenting.compare_exchange_weak(seen, now)) {
  }
  auto out = work();
  --segmenting;
  gate().release();
  return out;
}

}  // namespace

struct SubjectMaskCache::Job {
  QUrl url;
  Series series;
  qint64 a = 0;
  qint64 b = 0;
  bool urgent = false;
  QString key;
  Progress progress;
  // Raised by stop(); registered with the cache's bakes_ while the job lives.
  CancelFlag cancel;
  std::optional<CancelFlags::Held> held;
  int inFlight = 0;  // frames handed out and not done; guarded by mutex_
  std::atomic<int> baked{0};
  int total = 0;
};

namespace {

constexpr int kFramesPerJob = 2;    // a range bake's frames on the frame pool at once
constexpr int kAnnounceEvery = 10;  // frames between progress notifications

}  // namespace

SubjectMaskCache::SubjectMaskCache() : SubjectMaskCache(Options{}) {}

SubjectMaskCache::SubjectMaskCache(Options options)
    : store_(options.storeRoot),
      sequence_(options.sequence  ? std::move(options.sequence)
                : options.segment ? MatteSegmenter::Sequence()
                                  : MatteSegmenter::standardSequence()),
      segment_(options.segment ? std::move(options.segment) : MatteSegmenter::standard()) {
  memory_.setMaxCost(kPixelBudget);
}

int SubjectMaskCache::poolCores() { return std::max(2, QThread::idealThreadCount()); }

SubjectMaskCache::~SubjectMaskCache() { stop(); }

void SubjectMaskCache::stop() {
  {
    // Under the lock, so a range bake about to wait sees the flags raised.
    QMutexLocker lock(&mutex_);
    stopping_ = true;
    bakes_.cancelAll();
    urgentDone_.wakeAll();
    frameDone_.wakeAll();
  }
  // No range bake waits for a frame once its flag is up: queued work can go.
  for (WorkerPool* pool : {&bakeQueue_, &urgentQueue_, &visionQueue_, &bakePool_, &diskQueue_})
    pool->dropQueued();
  for (WorkerPool* pool : {&bakeQueue_, &urgentQueue_, &visionQueue_, &bakePool_, &diskQueue_})
    pool->waitForDone();
}

SubjectMaskCache& SubjectMaskCache::shared() {
  if (SubjectMaskCache* fake = replacement.load()) return *fake;
  // Never destroyed: render threads may still ask while the process ends;
  // the pools are stopped with the application object.
  static SubjectMaskCache* cache = [] {
    auto* made = new SubjectMaskCache();
    // Stopped with the named pools when the application object goes: the
    // urgent pool's stop stops the whole cache, as stop() says.
    made->urgentQueue_.onStop([made] { made->stop(); });
    if (QCoreApplication::instance()) Workers::stopWithApplication(made->urgentQueue_);
    return made;
  }();
  return *cache;
}

void SubjectMaskCache::useSharedForTesting(SubjectMaskCache* cache) { replacement.store(cache); }

std::optional<std::pair<qint64, qint64>> SubjectMaskCache::ticks(double from, double to) {
  const double first = std::floor(from * kTicksPerSecond);
  const double last = std::ceil(to * kTicksPerSecond);
  // Beyond this a tick count no longer fits (and no source lasts that long).
  constexpr double kLimit = double(std::numeric_limits<qint64>::max() / 2);
  if (!std::isfinite(first) || !std::isfinite(last) || !(last > first) ||
      std::abs(first) > kLimit || std::abs(last) > kLimit)
    return std::nullopt;
  return std::pair{qint64(first), qint64(last)};
}

QList<SubjectMaskCache::Range> SubjectMaskCache::scheduled() const {
  QMutexLocker lock(&mutex_);
  return scheduled_;
}

bool SubjectMaskCache::isPersonPrompt(const QString& prompt) {
  static const QSet<QString> words = {"person", "people", "man",  "woman", "guy",       "girl",
                                      "boy",    "him",    "her",  "me",    "speaker",   "host",
                                      "face",   "head",   "body", "human", "presenter", "creator"};
  for (const QString& piece : prompt.split(u' ', Qt::SkipEmptyParts)) {
    qsizetype from = 0;
    qsizetype to = piece.size();
    while (from < to && piece.at(from).isPunct()) ++from;
    while (to > from && piece.at(to - 1).isPunct()) --to;
    if (words.contains(piece.mid(from, to - from))) return true;
  }
  return false;
}

RenderServices::SubjectMatte SubjectMaskCache::renderProvider() {
  return [](const QUrl& source, double seconds, SubjectMaskMode mode, std::optional<int> subject,
            bool exact, const RenderServices::UprightFrame& frame) {
    SubjectMaskCache& cache = shared();
    if (exact) return cache.exactMatte(source, seconds, mode, subject, frame);
    QImage matte = cache.matte(source, seconds, mode, subject);
    if (frame) cache.requestIfNeeded(source, seconds, mode, subject, frame);
    return matte;
  };
}

SubjectSegmenter::Detection SubjectMaskCache::detect(const QImage& upright) {
  return SubjectSegmenter::detect(upright);
}

QImage SubjectMaskCache::downscaledCopy(const QImage& image) {
  return SubjectSegmenter::downscaledCopy(image);
}

// ---- store and memory ------------------------------------------------------

QString SubjectMaskCache::sourceKey(const QUrl& url) {
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  // Size and time are read afresh each time, so a file replaced in place
  // gets a new key and new mattes.
  const QFileInfo info(path);
  const qint64 size = info.exists() ? info.size() : 0;
  const QDateTime when = info.exists() ? info.lastModified() : QDateTime();
  const qint64 modified = when.isValid() ? when.toSecsSinceEpoch() : 0;
  {
    QMutexLocker lock(&mutex_);
    const auto it = sourceKeys_.constFind(path);
    if (it != sourceKeys_.constEnd() && it->size == size && it->modified == modified)
      return it->key;
  }
  const QString key = MatteStore::sourceKey(path, size, modified);
  QMutexLocker lock(&mutex_);
  sourceKeys_.insert(path, {size, modified, key});
  return key;
}

SubjectMaskCache::Series SubjectMaskCache::series(const QUrl& url, const Mode& mode,
                                                  std::optional<int> subjectIndex) {
  return {sourceKey(url), mode, subjectIndex};
}

QString SubjectMaskCache::memoryKey(const Series& series, qint64 tick) const {
  return series.id() + u'|' + QString::number(tick);
}

QImage SubjectMaskCache::inMemory(const QString& key) const {
  QMutexLocker lock(&mutex_);
  const QImage* found = memory_.object(key);
  return found ? *found : QImage();
}

void SubjectMaskCache::remember(const QImage& matte, const Series& series, qint64 tick) {
  if (matte.isNull()) return;
  const QImage grey = matte.format() == QImage::Format_Grayscale8
                          ? matte
                          : matte.convertToFormat(QImage::Format_Grayscale8);
  const qint64 cost = std::max<qint64>(1, qint64(grey.width()) * grey.height());
  QMutexLocker lock(&mutex_);
  memory_.insert(memoryKey(series, tick), new QImage(grey), cost);
  QList<qint64>& list = memoryTicks_[series.id()];
  const auto at = std::lower_bound(list.begin(), list.end(), tick);
  if (at == list.end() || *at != tick) list.insert(at, tick);
  if (list.size() > kMaxTicksPerSeries) list.remove(0, list.size() - kMaxTicksPerSeries);
}

QList<qint64> SubjectMaskCache::memoryTicks(const Series& series) const {
  QMutexLocker lock(&mutex_);
  return memoryTicks_.value(series.id());
}

QImage SubjectMaskCache::nearestInMemory(const Series& series, qint64 tick, int tolerance) {
  const QList<qint64> list = memoryTicks(series);
  if (list.isEmpty()) return {};
  qint64 candidate = list.front();
  if (list.size() > 1) {
    auto at = std::lower_bound(list.begin(), list.end(), tick);
    if (at == list.end()) --at;
    candidate = *at;
    if (at != list.begin()) {
      const qint64 before = *(at - 1);
      // The lower tick wins unless the later one is strictly closer.
      if (!(std::llabs(candidate - tick) < std::llabs(before - tick))) candidate = before;
    }
  }
  if (std::llabs(candidate - tick) > tolerance) return {};
  return inMemory(memoryKey(series, candidate));
}

void SubjectMaskCache::writeToDisk(const QImage& matte, const Series& series, qint64 tick) {
  listDisk(series);
  const MatteStore::Written written = store_.write(matte, series, tick);
  noteWrite(series, written);
  if (!written) return;
  QMutexLocker lock(&mutex_);
  diskTicks_[series.id()].insert(tick);
}

void SubjectMaskCache::markEmptyOnDisk(const Series& series, qint64 tick) {
  listDisk(series);
  noteWrite(series, store_.markEmpty(series, tick));
}

void SubjectMaskCache::noteWrite(const Series& series, const MatteStore::Written& written) {
  QMutexLocker lock(&mutex_);
  if (written)
    writeFailures_.remove(series.sourceKey);
  else
    writeFailures_.insert(series.sourceKey, written.error);
}

std::optional<QString> SubjectMaskCache::writeFailure(const QUrl& url) {
  const QString key = sourceKey(url);
  QMutexLocker lock(&mutex_);
  const auto it = writeFailures_.constFind(key);
  if (it == writeFailures_.constEnd()) return std::nullopt;
  return *it;
}

QImage SubjectMaskCache::readFromDisk(const Series& series, qint64 tick) const {
  return store_.read(series, tick);
}

void SubjectMaskCache::forgetOnDisk(const Series& series, qint64 tick) {
  QMutexLocker lock(&mutex_);
  const auto it = diskTicks_.find(series.id());
  if (it != diskTicks_.end()) it->remove(tick);
}

void SubjectMaskCache::listDisk(const Series& series) {
  const QString id = series.id();
  {
    QMutexLocker lock(&mutex_);
    if (listed_.contains(id)) return;
  }
  const QSet<qint64> found = store_.list(series);
  const QSet<qint64> empty = store_.listEmpty(series);
  QMutexLocker lock(&mutex_);
  if (listed_.contains(id)) return;
  listed_.insert(id);
  diskTicks_[id].unite(found);
  emptyTicks_[id].unite(empty);
}

QSet<qint64> SubjectMaskCache::ticksOnDisk(const Series& series) {
  listDisk(series);
  QMutexLocker lock(&mutex_);
  return diskTicks_.value(series.id());
}

QSet<qint64> SubjectMaskCache::emptyTicks(const Series& series) {
  listDisk(series);
  QMutexLocker lock(&mutex_);
  return emptyTicks_.value(series.id());
}

void SubjectMaskCache::announce(const QUrl& url) const {
  if (stopping_ || !QCoreApplication::instance()) return;
  NotificationHub::shared().post(QString::fromLatin1(kMattesChanged), QVariant::fromValue(url));
}

// ---- reading ---------------------------------------------------------------

QImage SubjectMaskCache::matte(const QUrl& url, double sourceTime, const Mode& mode,
                               std::optional<int> subjectIndex) {
  const Series s = series(url, mode, subjectIndex);
  const qint64 t = MatteStore::tick(sourceTime);
  if (QImage hit = inMemory(memoryKey(s, t)); !hit.isNull()) return hit;
  const QSet<qint64> disk = ticksOnDisk(s);
  if (disk.contains(t)) {
    prefetch(s, t, kPrefetchBlock, disk);
  } else if (mode.kind == Mode::Kind::tracked) {
    QImage near = nearestInMemory(s, t, kTolerance);
    if (near.isNull() && isPersonPrompt(mode.prompt))
      return matte(url, sourceTime, Mode::person(), std::nullopt);
    return near;
  } else if (emptyTicks(s).contains(t)) {
    return {};  // baked: nothing there
  } else {
    bakeAhead(url, s, t);
  }
  return nearestInMemory(s, t, kTolerance);
}

QImage SubjectMaskCache::exactMatte(const QUrl& url, double sourceTime, const Mode& mode,
                                    std::optional<int> subjectIndex, const UprightFrame& upright) {
  const Series s = series(url, mode, subjectIndex);
  const qint64 t = MatteStore::tick(sourceTime);
  if (QImage hit = inMemory(memoryKey(s, t)); !hit.isNull()) return hit;
  const QSet<qint64> disk = ticksOnDisk(s);
  if (disk.contains(t)) {
    prefetch(s, t + 1, kPrefetchBlock, disk);
    const QImage read = readFromDisk(s, t);
    if (!read.isNull()) {
      remember(read, s, t);
      return read;
    }
    // An unreadable file: baked again below, and its write replaces it.
    forgetOnDisk(s, t);
  }
  if (mode.kind == Mode::Kind::tracked) {
    QImage near = nearestInMemory(s, t, kTolerance);
    if (!near.isNull()) return near;
    if (isPersonPrompt(mode.prompt))
      return exactMatte(url, sourceTime, Mode::person(), std::nullopt, upright);
    return {};
  }
  if (emptyTicks(s).contains(t)) return {};
  const QImage copy = upright ? downscaledCopy(upright()) : QImage();
  if (copy.isNull()) return {};
  return bake(copy, s, t);
}

void SubjectMaskCache::requestIfNeeded(const QUrl& url, double sourceTime, const Mode& mode,
                                       std::optional<int> subjectIndex,
                                       const UprightFrame& upright) {
  if (mode.kind == Mode::Kind::tracked || stopping_) return;
  const Series s = series(url, mode, subjectIndex);
  const qint64 t = MatteStore::tick(sourceTime);
  const QString key = memoryKey(s, t);
  if (!inMemory(key).isNull() || ticksOnDisk(s).contains(t) || emptyTicks(s).contains(t)) return;
  {
    QMutexLocker lock(&mutex_);
    if (inFlight_.contains(key) || inFlight_.size() >= kInFlightLimit) return;
    inFlight_.insert(key);
  }
  const QImage copy = upright ? downscaledCopy(upright()) : QImage();
  if (copy.isNull()) {
    QMutexLocker lock(&mutex_);
    inFlight_.remove(key);
    return;
  }
  visionQueue_.start([this, copy, s, t, key] {
    if (!stopping_) (void)bake(copy, s, t);
    QMutexLocker lock(&mutex_);
    inFlight_.remove(key);
  });
}

void SubjectMaskCache::prefetch(const Series& series, qint64 from, int count,
                                const QSet<qint64>& available) {
  const QString key = series.id() + QStringLiteral("|load|") + QString::number(from / count);
  {
    QMutexLocker lock(&mutex_);
    if (loading_.contains(key)) return;
    loading_.insert(key);
  }
  diskQueue_.start([this, series, from, count, available, key] {
    for (qint64 t = from; t < from + count && !stopping_; ++t) {
      if (!available.contains(t) || !inMemory(memoryKey(series, t)).isNull()) continue;
      const QImage read = readFromDisk(series, t);
      if (read.isNull())
        forgetOnDisk(series, t);  // unreadable: baked again when asked
      else
        remember(read, series, t);
    }
    QMutexLocker lock(&mutex_);
    loading_.remove(key);
  });
}

// ---- baking ----------------------------------------------------------------

QImage SubjectMaskCache::bake(const QImage& copy, const Series& series, qint64 tick, Write write) {
  return bake([&] { return segment_ ? segment_(copy, series.mode, series.subject) : QImage(); },
              series, tick, write);
}

QImage SubjectMaskCache::bake(const MatteSegmenter::Finish& segmentation, const Series& series,
                              qint64 tick, Write write) {
  const QImage matte = gated([&] { return segmentation ? segmentation() : QImage(); });
  if (matte.isNull()) {
    // No subject in this frame: done, and marked so on disk.
    {
      QMutexLocker lock(&mutex_);
      emptyTicks_[series.id()].insert(tick);
    }
    if (write == Write::here)
      markEmptyOnDisk(series, tick);
    else if (!stopping_)
      diskQueue_.start([this, series, tick] { markEmptyOnDisk(series, tick); });
    return {};
  }
  const QImage grey = matte.format() == QImage::Format_Grayscale8
                          ? matte
                          : matte.convertToFormat(QImage::Format_Grayscale8);
  remember(grey, series, tick);
  if (write == Write::here)
    writeToDisk(grey, series, tick);
  else if (!stopping_)
    diskQueue_.start([this, grey, series, tick] { writeToDisk(grey, series, tick); });
  return grey;
}

void SubjectMaskCache::bakeAhead(const QUrl& url, const Series& series, qint64 tick) {
  if (stopping_) return;
  const qint64 chunk = tick - tick % kTicksPerSecond;
  const QString key =
      series.id() + QStringLiteral("|ahead|") + QString::number(chunk / kTicksPerSecond);
  {
    QMutexLocker lock(&mutex_);
    if (baking_.contains(key)) return;
    baking_.insert(key);
  }
  const bool accepted = startBake(url, chunk, chunk + kAheadSeconds * kTicksPerSecond, series.mode,
                                  series.subject, true, [this, key](double done) {
                                    if (done < 1) return;
                                    QMutexLocker lock(&mutex_);
                                    baking_.remove(key);
                                  });
  // A bake refused (the same range under way) leaves no ahead key behind,
  // so the second is asked for again later.
  if (!accepted) {
    QMutexLocker lock(&mutex_);
    baking_.remove(key);
  }
}

void SubjectMaskCache::prebake(const QUrl& url, double from, double to, const Mode& mode,
                               std::optional<int> subjectIndex, Priority priority,
                               Progress progress) {
  if (mode.kind == Mode::Kind::tracked) {
    if (progress) progress(1);
    return;
  }
  const auto span = ticks(from, to);
  if (!span) {
    if (progress) progress(1);
    return;
  }
  (void)startBake(url, span->first, span->second, mode, subjectIndex,
                  priority == Priority::userInitiated, std::move(progress));
}

bool SubjectMaskCache::startBake(const QUrl& url, qint64 a, qint64 b, const Mode& mode,
                                 std::optional<int> subjectIndex, bool urgent, Progress progress) {
  if (stopping_) return false;
  auto job = std::make_shared<Job>();
  job->url = url;
  job->series = series(url, mode, subjectIndex);
  job->a = a;
  job->b = b;
  job->urgent = urgent;
  job->key = job->series.id() + u'|' + QString::number(a) + u'-' + QString::number(b);
  job->progress = std::move(progress);
  job->held.emplace(bakes_.hold(job->cancel));
  {
    // stop() raises the flags under this lock: a job either is refused
    // here or has its flag raised.
    QMutexLocker lock(&mutex_);
    if (stopping_ || baking_.contains(job->key)) return false;
    baking_.insert(job->key);
    ++bakingSeries_[job->series.id()];
    if (urgent) ++urgentBakes_;
    scheduled_.append({url, a, b, mode, subjectIndex});
  }
  (urgent ? urgentQueue_ : bakeQueue_).start([this, job] { runRange(job); });
  announce(url);
  return true;
}

void SubjectMaskCache::runRange(const std::shared_ptr<Job>& job) {
  const Series& s = job->series;
  const CancelFlag& cancel = job->cancel;
  QList<qint64> wanted;
  if (job->b >= job->a && !cancel.isCancelled()) {
    const QSet<qint64> disk = ticksOnDisk(s);
    const QSet<qint64> empty = emptyTicks(s);
    QSet<qint64> frameless;
    {
      QMutexLocker lock(&mutex_);
      frameless = frameless_.value(s.id());
    }
    for (qint64 t = job->a; t <= job->b; ++t)
      if (!disk.contains(t) && !empty.contains(t) && !frameless.contains(t)) wanted.append(t);
  }
  job->total = int(wanted.size());
  if (!wanted.isEmpty() && !cancel.isCancelled()) {
    FrameGrabber::Options options;
    options.maxSide = 960;  // then at most 540 high
    options.cancel = cancel;
    MediaResult<FrameGrabber> opened = FrameGrabber::open(
        job->url.isLocalFile() ? job->url.toLocalFile() : job->url.toString(), options);
    if (opened) {
      FrameGrabber grabber = std::move(*opened);
      // The frames are read in order: a run carries what it finds in one
      // frame to the next.
      const MatteSegmenter::Prepare prepare =
          sequence_ ? sequence_(job->series.mode, job->series.subject) : MatteSegmenter::Prepare();
      QSet<qint64> noFrame;
      for (qint64 t : wanted) {
        {
          // Here, on the job's own thread, and never on the frame pool: a
          // frame waiting there for urgent bakes could hold the threads the
          // urgent frames need.
          QMutexLocker lock(&mutex_);
          while (!cancel.isCancelled() &&
                 (job->inFlight >= kFramesPerJob || (!job->urgent && urgentBakes_ > 0))) {
            if (job->inFlight >= kFramesPerJob)
              frameDone_.wait(&mutex_);
            else
              urgentDone_.wait(&mutex_);
          }
        }
        if (cancel.isCancelled()) break;
        // The picture on screen late in the tick's span: its own when the
        // footage has a frame that rounds to this tick.
        MediaResult<FrameGrabber::Grab> grab = grabber.frame((double(t) + 0.49) / kTicksPerSecond);
        if (!grab) break;
        if (MatteStore::tick(grab->seconds) != t) {
          noFrame.insert(t);
          continue;
        }
        const QImage copy = downscaledCopy(grab->image);
        if (copy.isNull()) continue;
        // The run's part of the frame, here and in order (people found or
        // followed); the rest on the frame pool.
        MatteSegmenter::Finish finish;
        if (prepare) {
          finish = gated([&] { return prepare(copy); });
        } else {
          finish = [this, copy, series = job->series] {
            return segment_ ? segment_(copy, series.mode, series.subject) : QImage();
          };
        }
        {
          QMutexLocker lock(&mutex_);
          ++job->inFlight;
        }
        bakePool_.start([this, job, finish = std::move(finish), t] {
          // Written here, so the bake's end (progress 1) comes after every
          // write of its frames and writeFailure() tells how they went.
          if (!job->cancel.isCancelled()) (void)bake(finish, job->series, t, Write::here);
          const int c = ++job->baked;
          if (job->progress && job->total > 0) job->progress(double(c) / job->total);
          if (c % kAnnounceEvery == 0) announce(job->url);
          QMutexLocker lock(&mutex_);
          --job->inFlight;
          frameDone_.wakeAll();
        });
      }
      QMutexLocker lock(&mutex_);
      // Every frame handed out has finished; a stop drops the queued ones,
      // so a cancelled job waits for none.
      while (job->inFlight > 0 && !cancel.isCancelled()) frameDone_.wait(&mutex_);
      frameless_[s.id()].unite(noFrame);
    }
  }
  {
    QMutexLocker lock(&mutex_);
    baking_.remove(job->key);
    if (--bakingSeries_[s.id()] <= 0) bakingSeries_.remove(s.id());
    if (job->urgent && --urgentBakes_ == 0) urgentDone_.wakeAll();
  }
  if (job->progress) job->progress(1);
  announce(job->url);
}

double SubjectMaskCache::coverage(const QUrl& url, double from, double to, const Mode& mode,
                                  std::optional<int> subjectIndex) {
  const Series s = series(url, mode, subjectIndex);
  const qint64 a = MatteStore::tick(from);
  const qint64 b = MatteStore::tick(to);
  if (b < a) return 1;
  const QSet<qint64> disk = ticksOnDisk(s);
  QList<qint64> memory;
  QSet<qint64> frameless;
  {
    QMutexLocker lock(&mutex_);
    memory = memoryTicks_.value(s.id());
    frameless = frameless_.value(s.id());
  }
  const QSet<qint64> inMemory(memory.begin(), memory.end());
  qint64 framed = 0;
  qint64 covered = 0;
  const QSet<qint64> empty = emptyTicks(s);
  for (qint64 t = a; t <= b; ++t) {
    if (frameless.contains(t)) continue;  // no frame, nothing to bake
    ++framed;
    if (disk.contains(t) || inMemory.contains(t) || empty.contains(t)) ++covered;
  }
  return framed == 0 ? 1.0 : double(covered) / double(framed);
}

SubjectMaskCache::BakeStatus SubjectMaskCache::bakeStatus(const QUrl& url, double from, double to,
                                                          const Mode& mode,
                                                          std::optional<int> subjectIndex) {
  BakeStatus status;
  const Series s = series(url, mode, subjectIndex);
  status.done = coverage(url, from, to, mode, subjectIndex);
  const qint64 a = MatteStore::tick(from);
  const qint64 b = MatteStore::tick(to);
  const QSet<qint64> disk = ticksOnDisk(s);
  QList<qint64> memory;
  {
    QMutexLocker lock(&mutex_);
    memory = memoryTicks_.value(s.id());
    status.baking = bakingSeries_.value(s.id()) > 0;
  }
  const auto held = std::lower_bound(memory.cbegin(), memory.cend(), a);
  status.subjectFound = held != memory.cend() && *held <= b;
  for (qint64 t = a; t <= b && !status.subjectFound; ++t) status.subjectFound = disk.contains(t);
  return status;
}

void SubjectMaskCache::ensureBaked(const ProjectState& state) {
  struct Want {
    QUrl url;
    double from = 0;
    double to = 0;
    Mode mode;
    std::optional<int> subject;
  };
  QList<Want> jobs;
  const auto want = [&jobs](const VideoClip& clip, const Mode& mode, std::optional<int> subject) {
    jobs.append(
        {clip.sourceURL, clip.sourceStart, clip.sourceStart + clip.sourceDuration, mode, subject});
  };
  for (const VideoClip& clip : state.clips)
    for (const ClipEffect& effect : clip.effects)
      if (effect.mask && effect.mask->kind == EffectMask::Kind::subject && !effect.isNoOp())
        want(clip, effect.mask->resolvedSubjectMode(),
             effect.mask->subjectIndex ? std::optional<int>(int(*effect.mask->subjectIndex))
                                       : std::nullopt);
  for (const MotionClip& motion : state.motions) {
    if (!motion.behindSubject) continue;
    for (const VideoClip& clip : SubjectFootage::footageUnder(state, motion))
      want(clip, *motion.behindSubject, std::nullopt);
  }
  if (jobs.isEmpty() || stopping_) return;
  bakeQueue_.start([this, jobs] {
    for (const Want& w : jobs) {
      if (stopping_) return;
      if (w.mode.kind == Mode::Kind::tracked) continue;
      if (coverage(w.url, w.from, w.to, w.mode, w.subject) <= 0.98)
        // This cache's own bake, also when a test has put a recorder of
        // prebake requests in its place.
        SubjectMaskCache::prebake(w.url, w.from, w.to, w.mode, w.subject, Priority::utility, {});
    }
  });
}

bool SubjectMaskCache::waitForIdle(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // A job may start others (the scan starts bakes, a bake its writes).
  for (int round = 0; round < 4; ++round)
    for (WorkerPool* pool : {&bakeQueue_, &urgentQueue_, &visionQueue_, &bakePool_, &diskQueue_})
      if (!pool->waitForDone(int(std::max<qint64>(1, deadline.remainingTime())))) return false;
  return true;
}

int SubjectMaskCache::peakSegmentations() { return peakSegmenting.load(); }
