#include "Engine/Effects/EffectPool.h"
#include "Platform/Workers.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Never destroyed; its workers stop with the application object, so no
// piece runs while the process tears down its statics.
WorkerPool& pool() {
  static WorkerPool& made =
      Workers::named(QStringLiteral("qor.effects"), std::max(1, QThread::idealThreadCount() - 1),
                     QThread::InheritPriority);
  return made;
}

// One call's pieces. Workers that start after the caller took the last
// piece find none left and touch nothing else.
struct Call {
  size_t count = 0;
  const std::function<void(size_t)>* fn = nullptr;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};

  void work() {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      (*fn)(i);
      if (done.fetch_add(1) + 1 == count) done.notify_all();
    }
  }
};

}  // namespace

namespace EffectPool {

void run(size_t count, const std::function<void(size_t)>& fn) {
  if (count == 0) return;
  WorkerPool& p = pool();
  const int workers = p.stopped() ? 0 : p.maxThreads();
  if (count == 1 || workers == 0) {
    for (size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  auto call = std::make_shared<Call>();
  call->count = count;
  call->fn = &fn;
  const size_t extra = std::min(count - 1, size_t(workers));
  for (size_t h = 0; h < extra; ++h) p.start([call] { call->work(); });
  call->work();
  for (size_t seen; (seen = call->done.load()) < count;) call->done.wait(seen);
}

void forRows(int rows, int width, const std::function<void(int, int)>& fn) {
  if (rows <= 0) return;
  // Bands of about 64k pixels, at least one row each.
  const int perBand = std::max(1, 65536 / std::max(width, 1));
  const int bands = (rows + perBand - 1) / perBand;
  run(size_t(bands), [&](size_t b) {
    const int from = int(b) * perBand;
    fn(from, std::min(rows, from + perBand));
  });
}

int helpers() {
  WorkerPool& p = pool();
  return p.stopped() ? 0 : p.maxThreads();
}

}  // namespace EffectPool
