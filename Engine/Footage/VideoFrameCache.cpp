#include "Engine/Footage/VideoFrameCache.h"

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/ThumbnailReader.h"
#include "Platform/NotificationHub.h"
#include "Platform/Workers.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace VideoFrameCache {
namespace {

using Clock = std::chrono::steady_clock;

// A busy reader is expected to keep this much before the time it decodes
// now (its kept pictures), and to reach this far past it without a seek
// when its reach is not known yet.
constexpr double kKeptBehindBusy = 0.2;
constexpr double kAheadOfBusy = 1.0;
// A place a reader left by a seek counts as another run of times for this
// long.
constexpr auto kLeftRemembered = std::chrono::seconds(2);

// One exact reader of a file. Everything but `reader` is under State::lock;
// `reader` is used only by the decode that marked it busy.
struct Reader {
  std::optional<ThumbnailReader> reader;  // empty until the decode that made it opens it
  bool busy = true;
  double job = 0;                // the time its current decode asks, while busy
  ThumbnailReader::Reach reach;  // as it was when last released
  Clock::time_point lastUsed = Clock::now();
  int seeks = 0;  // of `reader`, counted into State::seeks
};
using ReaderPtr = std::shared_ptr<Reader>;

// One per file: its shared asset, the flag that cancels all its stills and
// its readers.
struct Generator {
  QString path;
  MediaAssetPtr asset;
  CancelFlag cancel;
  std::vector<ReaderPtr> readers;  // under State::lock
  // Where readers stood when they were sent elsewhere by a seek, and when:
  // a request near such a place soon after is another run of times of the
  // same file (two layers at different times), which gets a reader of its
  // own instead of sending one back and forth. Under State::lock.
  struct Left {
    double seconds;
    Clock::time_point at;
  };
  std::deque<Left> left;
};
using GeneratorPtr = std::shared_ptr<Generator>;

// The answer of one slot's decode, shared by everyone waiting for it.
struct Answer {
  std::mutex m;
  std::condition_variable done;
  std::optional<QImage> image;
};
using AnswerPtr = std::shared_ptr<Answer>;

struct State {
  std::mutex lock;  // pending, decoding, generators and their readers, decode, counts
  QSet<QString> pending;
  QHash<QString, AnswerPtr> decoding;       // by key: decodes in flight
  QHash<QString, GeneratorPtr> generators;  // by file path
  StillDecode decode;
  std::condition_variable readerFreed;  // a reader was released or dropped
  std::condition_variable closerWake;
  bool closerRunning = false;
  int opened = 0;
  int seeks = 0;

  std::mutex cacheLock;  // leaf
  QCache<QString, QImage> cache{kCostLimit};
};

State& state() {  // never destroyed: decodes may outlive the process's exit
  static auto* s = new State;
  return *s;
}

// None of the three pools is joined when it stops at exit: a decode may sit
// in a read the kernel cannot interrupt, the queue waits up to kDeadline for
// one, the closer sleeps between rounds; what their jobs reach (state())
// is never destroyed.
WorkerPool& queue() {  // "com.qor.video.frames"
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made =
        Workers::named(QStringLiteral("com.qor.video.frames"),
                       std::max(2, QThread::idealThreadCount() / 2), QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return pool;
}

// Runs the decodes themselves ("com.qor.video.frames.decode"), so a read
// stuck in the kernel, which cannot be interrupted, holds one of these
// threads rather than a queue thread that other stills wait for. Idle
// threads are reused, and end after 30 s.
WorkerPool& decodePool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made =
        Workers::named(QStringLiteral("com.qor.video.frames.decode"), 64, QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return pool;
}

// Runs the idle closer ("com.qor.video.frames.closer"), which waits on its
// thread between rounds while any reader is open.
WorkerPool& closerPool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made =
        Workers::named(QStringLiteral("com.qor.video.frames.closer"), 1, QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return pool;
}

QImage cached(const QString& key) {
  State& s = state();
  std::lock_guard g(s.cacheLock);
  const QImage* image = s.cache.object(key);
  return image ? *image : QImage();
}

void store(const QImage& image, const QUrl& url, int slot) {
  State& s = state();
  const qint64 cost = qint64(image.width()) * image.height() * 4;
  std::lock_guard g(s.cacheLock);
  s.cache.insert(keyOf(url, slot), new QImage(image), cost);
}

GeneratorPtr generator(const QUrl& url) {
  State& s = state();
  std::lock_guard g(s.lock);
  const QString path = url.toLocalFile();
  GeneratorPtr& gen = s.generators[path];
  if (!gen) gen = std::make_shared<Generator>(Generator{path, AssetCache::asset(url), {}, {}, {}});
  return gen;
}

// ---- readers (all under State::lock unless said)

bool isCurrent(const Generator& gen) {
  State& s = state();
  return !gen.cancel.isCancelled() && s.generators.value(gen.path).get() == &gen;
}

int readerTotal() {
  int n = 0;
  for (const GeneratorPtr& gen : std::as_const(state().generators)) n += int(gen->readers.size());
  return n;
}

// Closes least recently used idle readers (into `closing`, to be destroyed
// outside the lock) while more than kMaxReaders are open.
void trimReaders(std::vector<ReaderPtr>& closing) {
  State& s = state();
  for (int total = readerTotal(); total > kMaxReaders; --total) {
    Generator* owner = nullptr;
    size_t at = 0;
    for (const GeneratorPtr& gen : std::as_const(s.generators))
      for (size_t i = 0; i < gen->readers.size(); ++i) {
        const Reader& r = *gen->readers[i];
        if (!r.busy && (!owner || r.lastUsed < owner->readers[at]->lastUsed)) {
          owner = gen.get();
          at = i;
        }
      }
    if (!owner) return;  // all busy: trimmed as they come back
    closing.push_back(owner->readers[at]);
    owner->readers.erase(owner->readers.begin() + ptrdiff_t(at));
  }
}

// How much a reader must decode to reach `seconds` without a seek (0 for a
// picture it keeps); nullopt when it would seek. A busy reader is judged by
// the time it decodes now.
std::optional<double> costOf(const Reader& r, double seconds) {
  if (!r.busy) {
    if (!r.reach.contains(seconds)) return std::nullopt;
    return std::max(0.0, seconds - r.reach.last);
  }
  const double from = r.job - kKeptBehindBusy;
  const double to = r.reach.contains(r.job) ? r.reach.to : r.job + kAheadOfBusy;
  if (seconds < from || seconds >= to) return std::nullopt;
  return std::max(0.0, seconds - r.job);
}

// Lends the file's reader for `seconds` (see the header), or a new one to
// open (empty `reader`); waits for a busy one until `until`. Null when the
// generator was cancelled or dropped, or the wait ran out.
ReaderPtr borrow(const GeneratorPtr& gen, double seconds, Clock::time_point until,
                 std::vector<ReaderPtr>& closing) {
  State& s = state();
  std::unique_lock lk(s.lock);
  for (;;) {
    if (!isCurrent(*gen)) return {};
    ReaderPtr best, oldestIdle;
    double bestCost = 0;
    for (const ReaderPtr& r : gen->readers) {
      const std::optional<double> cost = costOf(*r, seconds);
      if (cost && (!best || *cost < bestCost || (*cost == bestCost && best->busy && !r->busy))) {
        best = r;
        bestCost = *cost;
      }
      if (!r->busy && (!oldestIdle || r->lastUsed < oldestIdle->lastUsed)) oldestIdle = r;
    }
    // A time that resumes a run a reader left just now gets a reader of
    // its own (while the file may have another) rather than one sent there
    // by a seek or a long decode.
    const Clock::time_point now = Clock::now();
    std::erase_if(gen->left,
                  [&](const Generator::Left& l) { return now - l.at > kLeftRemembered; });
    const bool resumes = std::any_of(gen->left.begin(), gen->left.end(), [&](const auto& l) {
      return seconds >= l.seconds - kKeptBehindBusy && seconds < l.seconds + kAheadOfBusy;
    });
    const bool ownReader = resumes && gen->readers.size() < size_t(kReadersPerFile);
    ReaderPtr chosen;
    if (best && !(ownReader && bestCost > kAheadOfBusy)) {
      if (!best->busy) chosen = best;  // else wait for it
    } else if (oldestIdle && !ownReader) {
      chosen = oldestIdle;  // it seeks
      if (chosen->reader && chosen->reach.to > chosen->reach.from) {
        gen->left.push_back({chosen->reach.last, now});
        if (gen->left.size() > size_t(kReadersPerFile)) gen->left.pop_front();
      }
    } else {
      // Past kReadersPerFile only while the others are busy: it is closed
      // when it comes back, so stills far apart still decode side by side
      // rather than queue behind one another's seeks.
      chosen = std::make_shared<Reader>();
      gen->readers.push_back(chosen);
      trimReaders(closing);
    }
    if (chosen) {
      chosen->busy = true;
      chosen->job = seconds;
      return chosen;
    }
    if (s.readerFreed.wait_until(lk, until) == std::cv_status::timeout && Clock::now() >= until)
      return {};
  }
}

void closeIdleReaders();

// Takes the reader back after a decode; drops it when it failed or its
// generator is gone.
void giveBack(const GeneratorPtr& gen, const ReaderPtr& r, bool failed,
              std::vector<ReaderPtr>& closing) {
  State& s = state();
  std::lock_guard g(s.lock);
  if (r->reader) {
    s.seeks += r->reader->seekCount() - r->seeks;
    r->seeks = r->reader->seekCount();
    r->reach = r->reader->reach();
  }
  r->busy = false;
  r->lastUsed = Clock::now();
  const auto drop = [&](const ReaderPtr& which) {
    const auto at = std::find(gen->readers.begin(), gen->readers.end(), which);
    if (at != gen->readers.end()) gen->readers.erase(at);
    closing.push_back(which);
  };
  if (failed || !r->reader || !isCurrent(*gen)) drop(r);
  // Back to kReadersPerFile: the least recently used idle ones go.
  while (gen->readers.size() > size_t(kReadersPerFile)) {
    ReaderPtr oldest;
    for (const ReaderPtr& other : gen->readers)
      if (!other->busy && (!oldest || other->lastUsed < oldest->lastUsed)) oldest = other;
    if (!oldest) break;
    drop(oldest);
  }
  trimReaders(closing);
  if (!s.closerRunning && readerTotal() > 0) {
    s.closerRunning = true;
    closerPool().start(&closeIdleReaders);
  }
  s.readerFreed.notify_all();
}

// The idle closer: runs while any reader is open, closing those unused for
// kReaderIdle.
void closeIdleReaders() {
  State& s = state();
  std::unique_lock lk(s.lock);
  for (;;) {
    std::vector<ReaderPtr> closing;
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + kReaderIdle;
    bool any = false;
    for (const GeneratorPtr& gen : std::as_const(s.generators)) {
      auto& readers = gen->readers;
      for (auto it = readers.begin(); it != readers.end();) {
        const Reader& r = **it;
        if (!r.busy && now - r.lastUsed >= kReaderIdle) {
          closing.push_back(*it);
          it = readers.erase(it);
          continue;
        }
        any = true;
        if (!r.busy) next = std::min(next, r.lastUsed + kReaderIdle);
        ++it;
      }
    }
    if (!closing.empty()) {
      lk.unlock();
      closing.clear();  // closes the files outside the lock
      lk.lock();
      continue;
    }
    if (!any) {
      s.closerRunning = false;
      return;
    }
    s.closerWake.wait_until(lk, next);
  }
}

// A still from the file's kept readers (outside every lock).
MediaResult<QImage> readerDecode(const GeneratorPtr& gen, double seconds) {
  std::vector<ReaderPtr> closing;
  const ReaderPtr r = borrow(gen, seconds, Clock::now() + kDeadline, closing);
  closing.clear();
  if (!r) return mediaError(MediaErrorKind::NoFrame, QStringLiteral("No reader was free in time."));
  std::optional<MediaError> failure;
  if (!r->reader) {
    ThumbnailReader::Options options;
    options.budget = kDeadline;
    options.cancel = gen->cancel;
    options.exact = true;
    auto opened = ThumbnailReader::open(gen->path, options);
    if (opened) {
      r->reader.emplace(opened.take());
      std::lock_guard g(state().lock);
      ++state().opened;
    } else {
      failure = opened.error();
    }
  }
  MediaResult<QImage> image =
      failure ? MediaResult<QImage>(*failure) : r->reader->frame(seconds, 0, QSize());
  giveBack(gen, r, !image, closing);
  closing.clear();
  return image;
}

// The picture of `slot`, or null; waits at most kDeadline. A decode of the
// same slot already running is waited for instead of started again.
QImage decode(const QUrl& url, int slot) {
  const GeneratorPtr gen = generator(url);
  const QString path = url.toLocalFile();
  const QString key = keyOf(url, slot);
  const double seconds = slot / 12.0;
  State& s = state();
  AnswerPtr answer;
  bool owner = false;
  {
    std::lock_guard g(s.lock);
    answer = s.decoding.value(key);
    if (!answer) {
      answer = std::make_shared<Answer>();
      s.decoding.insert(key, answer);
      owner = true;
      const StillDecode custom = s.decode;
      decodePool().start([answer, custom, gen, path, key, seconds] {
        auto r = custom ? custom(path, seconds, gen->cancel) : readerDecode(gen, seconds);
        QImage image;
        if (r) image = r.value().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
          std::lock_guard g(answer->m);
          answer->image = std::move(image);
          answer->done.notify_all();
        }
        State& st = state();
        std::lock_guard g(st.lock);
        if (st.decoding.value(key) == answer) st.decoding.remove(key);
      });
    }
  }

  std::unique_lock lk(answer->m);
  if (answer->done.wait_for(lk, kDeadline, [&] { return answer->image.has_value(); }))
    return *answer->image;
  lk.unlock();
  if (!owner) return {};
  gen->cancel.cancel();
  std::vector<ReaderPtr> closing;
  {
    std::lock_guard g(s.lock);
    if (s.decoding.value(key) == answer) s.decoding.remove(key);
    if (s.generators.value(path) == gen) {
      s.generators.remove(path);
      for (const ReaderPtr& r : gen->readers)
        if (!r->busy) closing.push_back(r);
      std::erase_if(gen->readers, [](const ReaderPtr& r) { return !r->busy; });
    }
    s.readerFreed.notify_all();
  }
  closing.clear();
  AssetCache::invalidate({url});
  return {};
}

void request(const QUrl& url, int slot) {
  const QString key = keyOf(url, slot);
  {
    State& s = state();
    std::lock_guard g(s.lock);
    if (s.pending.contains(key)) return;
    s.pending.insert(key);
  }
  queue().start([url, slot, key] {
    const QImage image = decode(url, slot);
    if (!image.isNull()) store(image, url, slot);
    {
      State& s = state();
      std::lock_guard g(s.lock);
      s.pending.remove(key);
    }
    // A paused preview that drew without this still draws again.
    if (!image.isNull() && QCoreApplication::instance())
      NotificationHub::shared().post(stillReadyNotification(), QVariant());
  });
}

}  // namespace

QString stillReadyNotification() { return QStringLiteral("VideoFrameCache.stillReady"); }

int slotOf(double seconds) {
  const double t = seconds > 0 ? seconds : 0.0;  // NaN gives 0
  return int(std::round(t * 12.0));
}

QString keyOf(const QUrl& url, int slot) {
  return url.toLocalFile() + u'|' + QString::number(slot);
}

QImage frame(const QUrl& url, double seconds) {
  const int s = slotOf(seconds);
  if (QImage hit = cached(keyOf(url, s)); !hit.isNull()) return hit;
  request(url, s);
  for (int d = 1; d <= 6; ++d)
    for (int n : {s - d, s + d})
      if (n >= 0)
        if (QImage near = cached(keyOf(url, n)); !near.isNull()) return near;
  return {};
}

QImage exactFrame(const QUrl& url, double seconds) {
  const int s = slotOf(seconds);
  if (QImage hit = cached(keyOf(url, s)); !hit.isNull()) return hit;
  QImage image = decode(url, s);
  if (!image.isNull()) store(image, url, s);
  return image;
}

void setStillDecode(StillDecode decode) {
  std::lock_guard g(state().lock);
  state().decode = std::move(decode);
}

void clear() {
  State& s = state();
  QHash<QString, GeneratorPtr> dropped;  // their idle readers close outside the lock
  {
    std::lock_guard g(s.lock);
    dropped.swap(s.generators);
    s.readerFreed.notify_all();
  }
  dropped.clear();
  std::lock_guard g(s.cacheLock);
  s.cache.clear();
}

ReaderCounts readerCounts() {
  std::lock_guard g(state().lock);
  int open = 0;
  for (const GeneratorPtr& gen : std::as_const(state().generators))
    for (const ReaderPtr& r : gen->readers) open += r->reader ? 1 : 0;
  return {open, state().opened, state().seeks};
}

int pendingCount() {
  std::lock_guard g(state().lock);
  return int(state().pending.size());
}

bool isCached(const QUrl& url, int slot) { return !cached(keyOf(url, slot)).isNull(); }

}  // namespace VideoFrameCache
