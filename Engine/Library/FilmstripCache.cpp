#include "Engine/Library/FilmstripCache.h"

#include "Platform/Media/HeifStill.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/Media/ThumbnailReader.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <atomic>
#include <cmath>
#include <deque>
#include <list>

namespace {

class MediaReader : public FilmstripCache::Reader {
 public:
  explicit MediaReader(ThumbnailReader reader) : reader_(std::move(reader)) {}
  QImage frame(double seconds, int height) override {
    auto image = reader_.frame(seconds, FilmstripCache::kTolerance, QSize(4 * height, 2 * height));
    return image ? image.value() : QImage();
  }

 private:
  ThumbnailReader reader_;
};

// A still image: its one picture is every time's frame, read once per
// height (a strip asks one height), not once per tile.
class StillReader : public FilmstripCache::Reader {
 public:
  explicit StillReader(QString path) : path_(std::move(path)) {}
  QImage frame(double, int height) override {
    if (height != height_) {
      height_ = height;
      auto picture = StillFrame::frame(path_, 0, QSize(4 * height, 2 * height));
      picture_ = picture ? picture.take() : QImage();
    }
    return picture_;
  }

 private:
  QString path_;
  QImage picture_;
  int height_ = -1;
};

std::unique_ptr<FilmstripCache::Reader> openMedia(const QString& path) {
  if (path.isEmpty()) return nullptr;
  // A HEIC still is read through libheif, never by the movie reader.
  if (HeifStill::handles(path)) return std::make_unique<StillReader>(path);
  auto reader = ThumbnailReader::open(path);
  if (reader) return std::make_unique<MediaReader>(reader.take());
  // Opened but no track of pictures: an image file still has its one (a
  // file with no picture at all gives nothing here either).
  if (reader.error().kind != MediaErrorKind::NoFrame) return nullptr;
  return std::make_unique<StillReader>(path);
}

qint64 costOf(const QImage& image) {
  return std::max<qint64>(1, qint64(image.width()) * image.height() * 4);
}

}  // namespace

struct FilmstripCache::State {
  Opener open;
  ProxyLookup proxy;
  PlaybackYield yield;
  int countLimit = kCountLimit;
  qint64 costLimit = kCostLimit;
  // Two threads at low priority; the destructor waits for them.
  WorkerPool pool{QStringLiteral("qor.filmstrip"), 2, QThread::LowPriority};
  std::atomic<int> running{0};
  // Set when the pool stops: what reaches the pool from then on does nothing.
  std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

  struct Entry {
    QImage image;
    qint64 cost = 0;
    std::list<QString>::iterator use;
  };
  struct Flight {
    QFuture<QImage> future;
    quint64 id = 0;
  };

  // Calls that may hold an opened file at once; the others wait their turn
  // in order before opening theirs.
  static constexpr int kReaders = 2;

  mutable QMutex mutex;
  // Guarded by mutex.
  int freeReaders = kReaders;
  std::deque<std::shared_ptr<QPromise<void>>> waitingReaders;
  mutable std::list<QString> uses;  // most recently used first
  QHash<QString, Entry> entries;
  qint64 total = 0;
  QHash<QString, Flight> inFlight;
  quint64 nextFlight = 1;

  std::optional<QImage> lookup(const QString& key) const {
    QMutexLocker lock(&mutex);
    const auto it = entries.constFind(key);
    if (it == entries.cend()) return std::nullopt;
    uses.splice(uses.begin(), uses, it->use);
    return it->image;
  }

  // Ready when the caller may open a file; the turn passes on with
  // releaseReader().
  QFuture<void> acquireReader() {
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    QMutexLocker lock(&mutex);
    if (freeReaders > 0) {
      --freeReaders;
      turn->finish();
    } else {
      waitingReaders.push_back(turn);
    }
    return turn->future();
  }

  void releaseReader() {
    std::shared_ptr<QPromise<void>> next;
    {
      QMutexLocker lock(&mutex);
      if (waitingReaders.empty()) {
        ++freeReaders;
        return;
      }
      next = std::move(waitingReaders.front());
      waitingReaders.pop_front();
    }
    next->finish();
  }

  void insert(const QString& key, const QImage& image) {
    QMutexLocker lock(&mutex);
    if (const auto old = entries.find(key); old != entries.end()) {
      total -= old->cost;
      uses.erase(old->use);
      entries.erase(old);
    }
    uses.push_front(key);
    const qint64 cost = costOf(image);
    entries.insert(key, Entry{image, cost, uses.begin()});
    total += cost;
    while (!uses.empty() && (entries.size() > countLimit || total > costLimit)) {
      const auto gone = entries.find(uses.back());
      total -= gone->cost;
      entries.erase(gone);
      uses.pop_back();
    }
  }
};

FilmstripCache& FilmstripCache::shared() {
  // Never destroyed; its work stops with the application object, so no
  // decode runs while the process tears down its statics.
  static auto* cache = [] {
    auto* made = new FilmstripCache();
    Workers::stopWithApplication(made->s_->pool);
    return made;
  }();
  return *cache;
}

void FilmstripCache::stopWork() { s_->pool.stop(); }

FilmstripCache::FilmstripCache() : FilmstripCache(Options{}) {}

FilmstripCache::FilmstripCache(Options options) : s_(std::make_shared<State>()) {
  s_->open = options.open ? std::move(options.open) : Opener(&openMedia);
  setProxyLookup(std::move(options.proxy));
  s_->yield = std::move(options.yield);
  s_->countLimit = std::max(1, options.countLimit);
  s_->costLimit = std::max<qint64>(1, options.costLimit);
  s_->pool.onStop([stopped = s_->stopped] { *stopped = true; });
}

FilmstripCache::~FilmstripCache() = default;

void FilmstripCache::setProxyLookup(ProxyLookup proxy) {
  s_->proxy = proxy ? std::move(proxy)
                    : ProxyLookup([](const QUrl&) -> std::optional<QUrl> { return std::nullopt; });
}

QString FilmstripCache::key(const QUrl& url, double time, int height) {
  const double half = std::trunc(time * 2);
  const qint64 halfSeconds = std::isfinite(half) && std::abs(half) < 9e15 ? qint64(half) : 0;
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
  return path + QLatin1Char('|') + QString::number(halfSeconds) + QLatin1Char('|') +
         QString::number(height);
}

std::optional<QImage> FilmstripCache::cachedFrame(const QUrl& url, double time, int height) const {
  return s_->lookup(key(url, time, height));
}

int FilmstripCache::count() const {
  QMutexLocker lock(&s_->mutex);
  return int(s_->entries.size());
}

qint64 FilmstripCache::cost() const {
  QMutexLocker lock(&s_->mutex);
  return s_->total;
}

int FilmstripCache::running() const { return s_->running.load(); }

QCoro::Task<QList<std::optional<QImage>>> FilmstripCache::frames(QUrl url, QList<double> times,
                                                                 int height, CancelFlag cancel) {
  const std::shared_ptr<State> s = s_;
  ++s->running;
  struct Done {
    State* s;
    ~Done() { --s->running; }
  } done{s.get()};

  QList<std::optional<QImage>> result(times.size());
  QList<qsizetype> missing;
  for (qsizetype i = 0; i < times.size(); ++i) {
    if (auto image = s->lookup(key(url, times[i], height)))
      result[i] = std::move(*image);
    else
      missing.append(i);
  }
  if (missing.isEmpty()) co_return result;

  std::shared_ptr<Reader> reader;
  bool opened = false;
  // Holds this call's turn to keep a file open, from the first frame it
  // makes to its end.
  struct Turn {
    State* s = nullptr;
    ~Turn() {
      if (s) s->releaseReader();
    }
  } turn;
  QSet<QString> madeHere;  // made by this call: made again for a later time
  for (qsizetype i : missing) {
    if (cancel.isCancelled()) break;
    co_await s->yield.wait(cancel);
    if (cancel.isCancelled()) break;
    const QString k = key(url, times[i], height);
    std::optional<QFuture<QImage>> theirs;
    std::shared_ptr<QPromise<QImage>> mine;
    quint64 flight = 0;
    if (!madeHere.contains(k)) {
      // Another call may have made it meanwhile, or be making it now.
      if (auto image = s->lookup(k)) {
        result[i] = std::move(*image);
        continue;
      }
    }
    {
      QMutexLocker lock(&s->mutex);
      const auto running = s->inFlight.constFind(k);
      if (!madeHere.contains(k) && running != s->inFlight.cend()) {
        theirs = running->future;
      } else {
        mine = std::make_shared<QPromise<QImage>>();
        mine->start();
        flight = s->nextFlight++;
        s->inFlight.insert(k, State::Flight{mine->future(), flight});
      }
    }
    if (theirs) {
      QImage image = co_await *theirs;
      if (!image.isNull()) result[i] = std::move(image);
      continue;
    }
    if (!opened) {
      opened = true;
      QFuture<void> waiting = s->acquireReader();
      co_await waiting;
      turn.s = s.get();
      // The proxy lookup may read the disk: on the pool, like the open.
      auto opening = s->pool.run([open = s->open, proxy = s->proxy, stopped = s->stopped, url] {
        if (*stopped) return std::shared_ptr<Reader>();
        const QUrl source = proxy(url).value_or(url);
        return std::shared_ptr<Reader>(
            open(source.isLocalFile() ? source.toLocalFile() : QString()));
      });
      reader = co_await opening;
    }
    QImage image;
    if (reader) {
      auto making = s->pool.run([stopped = s->stopped, reader, time = times[i], height] {
        return *stopped ? QImage() : reader->frame(time, height);
      });
      image = co_await making;
    }
    if (!image.isNull()) {
      s->insert(k, image);
      madeHere.insert(k);
      result[i] = image;
    }
    {
      QMutexLocker lock(&s->mutex);
      if (const auto it = s->inFlight.constFind(k); it != s->inFlight.cend() && it->id == flight)
        s->inFlight.erase(it);
    }
    mine->addResult(image);
    mine->finish();
  }
  co_return result;
}
