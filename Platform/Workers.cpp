#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

WorkerPool::WorkerPool(const QString& name, int threads, QThread::Priority priority,
                       Queued queuedAtStop)
    : queuedAtStop_(queuedAtStop) {
  threads_.setObjectName(name);
  threads_.setMaxThreadCount(std::max(threads, 1));
  threads_.setThreadPriority(priority);
}

namespace Workers {
namespace {

// The pools stopped when the application object goes, in the order they
// were made or enlisted.
struct Made {
  QMutex lock;
  QList<WorkerPool*> pools;
  bool routine = false;
};

Made& made() {
  static Made* m = new Made;
  return *m;
}

void enlist(WorkerPool* pool) {
  Made& m = made();
  QMutexLocker guard(&m.lock);
  if (!m.routine) {
    m.routine = true;
    qAddPostRoutine([] { Workers::stopAll(); });
  }
  m.pools.append(pool);
}

void forget(WorkerPool* pool) {
  Made& m = made();
  QMutexLocker guard(&m.lock);
  m.pools.removeAll(pool);
}

}  // namespace
}  // namespace Workers

WorkerPool::~WorkerPool() {
  Workers::forget(this);
  joinAtStop_ = true;
  stop();
}

void WorkerPool::stop() {
  stopped_.store(true);
  // Queued jobs first: a running job that ends at its flag must not hand
  // its thread to one of them.
  if (queuedAtStop_ == Queued::dropped) threads_.clear();
  flags_.cancelAll();
  if (onStop_) onStop_();
  if (joinAtStop_) threads_.waitForDone();
}

namespace Workers {

// Made on first use and never destroyed: the application's post routine
// stops each while the statics its jobs read still exist, the last made
// first, as routines of their own would have run.
WorkerPool& named(const QString& name, int threads, QThread::Priority priority,
                  WorkerPool::Queued queuedAtStop) {
  auto* pool = new WorkerPool(name, threads, priority, queuedAtStop);
  enlist(pool);
  return *pool;
}

void stopWithApplication(WorkerPool& pool) { enlist(&pool); }

void stopAll() {
  QList<WorkerPool*> pools;
  {
    QMutexLocker guard(&made().lock);
    pools = made().pools;
  }
  for (auto p = pools.rbegin(); p != pools.rend(); ++p) (*p)->stop();
}

WorkerPool& beats() {
  static WorkerPool& pool = named(QStringLiteral("qor.beats"), 1);
  return pool;
}

WorkerPool& momentSearch() {
  static WorkerPool& pool = named(QStringLiteral("qor.momentSearch"), 2);
  return pool;
}

WorkerPool& uploads() {
  static WorkerPool& pool = named(QStringLiteral("qor.uploads"), 4);
  return pool;
}

WorkerPool& referenceStudy() {
  static WorkerPool& pool = named(QStringLiteral("qor.referenceStudy"), 3);
  return pool;
}

WorkerPool& fontMatch() {
  static WorkerPool& pool = named(QStringLiteral("qor.fontMatch"), 1);
  return pool;
}

WorkerPool& fileWalks() {
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made = named(QStringLiteral("qor.fileWalks"), 3, QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return pool;
}

WorkerPool& movieReads() {
  static WorkerPool& pool = named(QStringLiteral("qor.movieReads"), 2, QThread::InheritPriority);
  return pool;
}

void lowerCallingThread(int niceness) {
  static thread_local int lowered = 0;
  if (lowered >= niceness) return;
  // Never the main thread, should a job ever run there (a wait that takes
  // a queued job over).
  if (const QCoreApplication* app = QCoreApplication::instance();
      !app || app->thread() == QThread::currentThread())
    return;
  // Per thread on Linux: the thread id names the thread alone. A thread
  // already lower (started by one that was) stays as it is.
  const id_t self = id_t(::syscall(SYS_gettid));
  const int wanted = std::clamp(niceness, 1, 19);
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if ((errno == 0 && now >= wanted) || ::setpriority(PRIO_PROCESS, self, wanted) == 0)
    lowered = niceness;
}

}  // namespace Workers
