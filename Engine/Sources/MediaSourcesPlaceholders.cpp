#include "Engine/Sources/MediaSources.h"
#include "Platform/FileWalk.h"
#include "Platform/Workers.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>

namespace MediaSources {

namespace {

using namespace std::chrono_literals;

constexpr auto kPoll = 500ms;
constexpr auto kCancelCheck = 50ms;

// The content is here: the file exists and is not a placeholder.
bool isLocal(const QString& path) {
  const auto st = FileWalk::stat(path);
  return st && !isSparse(st->size, st->allocated);
}

// The reads that make an on-demand mount fetch a file ("qor.placeholders"):
// each may wait on the network for as long as the fetch takes, so they stay
// off Qt's global pool, and quitting leaves one under way running.
WorkerPool& fetchPool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made =
        Workers::named(QStringLiteral("qor.placeholders"), 4, QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return pool;
}

// One byte read and dropped; an on-demand mount fetches the file for it.
// Errors are of no interest: only the placeholder test decides.
void touchContent(const QString& path) {
  fetchPool().start([path] {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) (void)file.read(1);
  });
}

}  // namespace

bool isPlaceholder(const QString& path) {
  const auto st = FileWalk::stat(path);
  return st && isSparse(st->size, st->allocated);
}

QCoro::Task<bool> materialize(QString path, double timeoutSeconds, CancelFlag cancel) {
  if (!FileWalk::stat(path)) co_return false;
  touchContent(path);
  QElapsedTimer clock;
  clock.start();
  const qint64 deadlineMs = qint64(std::max(0.0, timeoutSeconds) * 1000.0);
  while (clock.elapsed() < deadlineMs) {
    if (isLocal(path)) co_return true;
    // The next test after kPoll, or at the deadline; a cancel ends the wait
    // at the next check.
    const qint64 wakeMs = std::min(clock.elapsed() + qint64(kPoll.count()), deadlineMs);
    while (clock.elapsed() < wakeMs) {
      if (cancel.isCancelled()) co_return isLocal(path);
      co_await QCoro::sleepFor(std::min<std::chrono::milliseconds>(
          kCancelCheck, std::chrono::milliseconds(wakeMs - clock.elapsed())));
    }
  }
  co_return isLocal(path);
}

}  // namespace MediaSources
