#include "Engine/Footage/VideoFrameCache.h"

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/NotificationHub.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace VideoFrameCache {
namespace {

// One per file: its shared asset and the flag that cancels all its stills.
struct Generator {
  MediaAssetPtr asset;
  CancelFlag cancel;
};
using GeneratorPtr = std::shared_ptr<Generator>;

struct State {
  std::mutex lock;  // pending, generators, decode
  QSet<QString> pending;
  QHash<QString, GeneratorPtr> generators;  // by file path
  StillDecode decode;

  std::mutex cacheLock;  // leaf
  QCache<QString, QImage> cache{kCostLimit};
};

State& state() {  // never destroyed: decodes may outlive the process's exit
  static auto* s = new State;
  return *s;
}

QThreadPool& queue() {  // "com.qor.video.frames"
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setObjectName(QStringLiteral("com.qor.video.frames"));
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    return p;
  }();
  return *pool;
}

// Runs the decodes themselves ("com.qor.video.frames.decode"), so a read
// stuck in the kernel, which cannot be interrupted, holds one of these
// threads rather than a queue thread that other stills wait for. Idle
// threads are reused, and end after 30 s.
QThreadPool& decodePool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setObjectName(QStringLiteral("com.qor.video.frames.decode"));
    p->setMaxThreadCount(64);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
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
  GeneratorPtr& gen = s.generators[url.toLocalFile()];
  if (!gen) gen = std::make_shared<Generator>(Generator{AssetCache::asset(url), {}});
  return gen;
}

MediaResult<QImage> defaultDecode(const QString& path, double seconds, CancelFlag cancel) {
  StillFrame::Options options;
  options.timeout = kDeadline;
  options.cancel = std::move(cancel);
  return StillFrame::frame(path, seconds, QSize(), options);
}

// The picture of `slot`, or null; waits at most kDeadline.
QImage decode(const QUrl& url, int slot) {
  const GeneratorPtr gen = generator(url);
  StillDecode decodeFn;
  {
    std::lock_guard g(state().lock);
    decodeFn = state().decode ? state().decode : StillDecode(&defaultDecode);
  }
  struct Answer {
    std::mutex m;
    std::condition_variable done;
    std::optional<QImage> image;
  };
  auto answer = std::make_shared<Answer>();
  const QString path = url.toLocalFile();
  const double seconds = slot / 12.0;
  decodePool().start([answer, decodeFn, path, seconds, cancel = gen->cancel] {
    auto r = decodeFn(path, seconds, cancel);
    QImage image;
    if (r) image = r.value().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard g(answer->m);
    answer->image = std::move(image);
    answer->done.notify_all();
  });

  std::unique_lock lk(answer->m);
  if (answer->done.wait_for(lk, kDeadline, [&] { return answer->image.has_value(); }))
    return *answer->image;
  lk.unlock();
  gen->cancel.cancel();
  {
    State& s = state();
    std::lock_guard g(s.lock);
    if (s.generators.value(path) == gen) s.generators.remove(path);
  }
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
  {
    std::lock_guard g(s.lock);
    s.generators.clear();
  }
  std::lock_guard g(s.cacheLock);
  s.cache.clear();
}

int pendingCount() {
  std::lock_guard g(state().lock);
  return int(state().pending.size());
}

bool isCached(const QUrl& url, int slot) { return !cached(keyOf(url, slot)).isNull(); }

}  // namespace VideoFrameCache
