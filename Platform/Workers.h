#pragma once
// Named worker pools for long background work, one pool per kind of job:
// the shared ones below (beat grids, the moment search, uploads, reference
// studies, font matches, folder walks and name lookups, movie reads), the
// pools subsystems make for themselves through named() (exports, proxies,
// stills, transcription, indexing and the rest; every pool by name:
// docs/platform.md), and the pools of long-lived objects enlisted through
// stopWithApplication(). Qt's global pool is for short work only (Qt's own
// painting uses it, so a long job there starves the painting, and the
// application object waits for its jobs when it goes). A pool makes no
// thread before its first job; its threads run at low priority and end
// after 30 s without work. stop() drops the jobs still queued, raises the
// cancel flags its jobs hold and waits for the running ones, ending their
// threads (a dropped job's future never finishes); the process's named
// pools, and the pools of objects that live as long as the process, stop so
// when the application object goes, or at stopAll() (SIGTERM).
//
// Thread contract: run() and hold() from any thread; stop() from the thread
// that owns the application (never from one of the pool's own jobs).

#include "Platform/CancelFlags.h"

#include <QString>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <utility>

class WorkerPool {
 public:
  // What stop() does with the jobs still queued: drops them (their futures
  // never finish), or lets each run, when a job that looks at stopped()
  // ends at once and its future finishes.
  enum class Queued { dropped, run };

  WorkerPool(const QString& name, int threads, QThread::Priority priority = QThread::LowPriority,
             Queued queuedAtStop = Queued::dropped);
  ~WorkerPool();  // stop(), always waiting for the running jobs
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  QString name() const { return threads_.objectName(); }
  int maxThreads() const { return threads_.maxThreadCount(); }
  // Threads running a job now.
  int activeThreads() const { return threads_.activeThreadCount(); }

  // `work` on one of the pool's threads; its future, as QtConcurrent::run
  // gives it.
  template <class F>
  auto run(F&& work) {
    return QtConcurrent::run(&threads_, std::forward<F>(work));
  }

  // `map` over `items` on the pool's threads, as QtConcurrent::mapped
  // gives it; the items are taken in order by the threads free.
  template <class Sequence, class F>
  auto mapped(Sequence&& items, F&& map) {
    return QtConcurrent::mapped(&threads_, std::forward<Sequence>(items), std::forward<F>(map));
  }

  // `work` on one of the pool's threads, with no future.
  template <class F>
  void start(F&& work) {
    threads_.start(std::forward<F>(work));
  }

  // `flag` is raised by stop() for as long as the returned hold lives.
  CancelFlags::Held hold(const CancelFlag& flag) { return flags_.hold(flag); }

  // `raise` runs at each stop(), with the held flags, before the wait: for
  // jobs that end at something else (a child program, an interrupt). Set
  // once, where the pool is made, before its first job.
  void onStop(std::function<void()> raise) { onStop_ = std::move(raise); }

  // An idle thread ends after `ms` (30 s unless set); -1 keeps it until the
  // pool stops: for jobs that keep costly state per thread (a detector, a
  // recognition engine) and reuse it. Set where the pool is made.
  void setIdleExpiry(int ms) { threads_.setExpiryTimeout(ms); }

  // stop() drops the queue and raises the flags but does not wait for the
  // running jobs: for jobs that may block in the kernel (a read of a hung
  // mount), which no flag reaches and which would hold up quitting. What
  // such a job reaches must outlive main (allocated once, never
  // destroyed). Only for a pool that is never destroyed (Workers::named):
  // the destructor waits all the same. Set where the pool is made.
  void neverJoin() { joinAtStop_ = false; }

  // Drops queued jobs, raises the held flags, waits for the running ones
  // (unless neverJoin()).
  // The pool takes work again afterwards; stopped() tells its jobs and
  // callers that it stopped, until resume().
  void stop();
  // Waits for every job queued or running, taking none away.
  void waitForDone() { threads_.waitForDone(); }
  // The same for at most `ms`; whether every job ended.
  bool waitForDone(int ms) { return threads_.waitForDone(ms); }
  // Drops the jobs still queued, leaving the running ones and the pool's
  // state alone (stop() also raises the flags and waits).
  void dropQueued() { threads_.clear(); }
  bool stopped() const { return stopped_.load(); }
  void resume() { stopped_.store(false); }

 private:
  QThreadPool threads_;
  CancelFlags flags_;
  Queued queuedAtStop_;
  std::function<void()> onStop_;
  std::atomic<bool> stopped_{false};
  bool joinAtStop_ = true;
};

namespace Workers {

// A pool of the process's own, made on first call, never destroyed, and
// stopped (see WorkerPool::stop) when the application object goes, the
// pools made last stopping first. Each caller keeps the reference in a
// function-local static: one call per name.
WorkerPool& named(const QString& name, int threads,
                  QThread::Priority priority = QThread::LowPriority,
                  WorkerPool::Queued queuedAtStop = WorkerPool::Queued::dropped);

// `pool`, an object's own, stopped with the named pools when the
// application object goes (the last enlisted, or made, first): for the pool
// of an object that lives as long as the process (a shared cache). A pool
// destroyed before then leaves the list.
void stopWithApplication(WorkerPool& pool);

// Stops every named and enlisted pool now, the last made or enlisted first,
// as the application object's end does: for an end of the process that does
// not reach it (SIGTERM). Main thread; the pools take work again afterwards
// unless their owners look at stopped().
void stopAll();

// "qor.beats": whole-file beat analysis (the music tools, generated music's
// tempo). One thread: each file's analysis uses a core for seconds.
WorkerPool& beats();

// "qor.momentSearch": the moment search's source listings, index coverage
// counts, transcript checks and picture searches, the shot finder's and
// the library panel's searches. Two threads.
WorkerPool& momentSearch();

// "qor.uploads": hosted calls whose large body libcurl sends from the
// worker (HostedUpload), each blocking its thread for the whole call. Four
// threads.
WorkerPool& uploads();

// "qor.referenceStudy": a reference shot's pixel study, the frames its
// vision reading is given, and its motion trace, which a study runs side
// by side. Three threads.
WorkerPool& referenceStudy();

// "qor.fontMatch": reading the specimen (its image, its text found by text
// recognition), drawing the text in every shortlisted family and scoring it
// against the specimen. One thread: a pass scores its families one after
// another.
WorkerPool& fontMatch();

// "qor.fileWalks": folder walks and listings (the relink search, the
// tools' and the library's folder listings, an import's walk) and host
// name lookups: work a slow or dead file system, or resolver, can hold for
// as long as it likes. Never joined (WorkerPool::neverJoin), so a hung walk
// never holds up quitting; what its jobs reach after main returns must
// outlive main. Three threads, at the caller's priority (a person waits).
WorkerPool& fileWalks();

// "qor.movieReads": decoding pictures out of a movie for one answer (the
// export tools' contact sheet and the decode of every frame of an export
// they inspect, the video tools' stills and side-by-side pictures, a
// reference excerpt, a lifted frame, a subject-masking read).
// Seconds of decoding each; joined at the stop. Two threads, at the
// caller's priority.
WorkerPool& movieReads();

// Lowers the calling thread's scheduling priority to `niceness` (1 to 19)
// for as long as the thread lives, once per thread however often it is
// called, and never on the main thread (nor without an application): for
// pools whose every job is long work that must leave the main thread its
// turn. Linux keeps a nice value per thread; QThread's
// LowPriority changes nothing under the default scheduling policy. A thread
// cannot raise its priority again unprivileged, so only pools made for such
// work may call it from their jobs.
void lowerCallingThread(int niceness);

}  // namespace Workers
