#include "Platform/PathProbe.h"

#include "Platform/Deadline.h"
#include "Platform/Uptime.h"
#include "Platform/Volumes.h"
#include "Platform/Workers.h"

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <mutex>

namespace PathProbe {

namespace {

// One group's job as the main thread and the job both see it.
struct Job {
  QString mount;
  bool done = false;     // under Registry::lock
  bool overdue = false;  // under Registry::lock
};

struct Registry {
  std::mutex lock;
  QHash<QString, int> hung;  // mount -> overdue jobs still running
  std::function<bool(const QString&)> exists;
};

// Reached from pool threads that may outlive main: never destroyed.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// A stat of a hung mount cannot be interrupted: the pool's stop at exit
// leaves such a job running rather than wait for it.
WorkerPool& pool() {
  static WorkerPool& p = []() -> WorkerPool& {
    // Each hung mount holds at most one thread; the others go on.
    WorkerPool& made =
        Workers::named(QStringLiteral("qor.availability"), 8, QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return p;
}

bool exists(const QString& path) {
  std::function<bool(const QString&)> test;
  {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    test = r.exists;
  }
  return test ? test(path) : QFileInfo::exists(path);
}

QSet<QString> missingOf(const QStringList& paths, const std::shared_ptr<Job>& job) {
  QSet<QString> missing;
  for (const QString& path : paths)
    if (!exists(path)) missing.insert(path);
  Registry& r = registry();
  std::lock_guard g(r.lock);
  job->done = true;
  if (job->overdue) {
    if (--r.hung[job->mount] <= 0) r.hung.remove(job->mount);
  }
  return missing;
}

}  // namespace

QString mountOf(const QString& path, const QSet<QString>& mountPoints) {
  QString at = path;
  while (true) {
    if (mountPoints.contains(at)) return at;
    const qsizetype slash = at.lastIndexOf(u'/');
    if (slash <= 0) return QStringLiteral("/");
    at.truncate(slash);
  }
}

void setExistsTest(std::function<bool(const QString&)> test) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  r.exists = std::move(test);
}

QSet<QString> hungMounts() {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  QSet<QString> out;
  for (auto it = r.hung.cbegin(); it != r.hung.cend(); ++it) out.insert(it.key());
  return out;
}

QCoro::Task<Answer> probe(QStringList paths, std::chrono::milliseconds deadline) {
  Answer answer;
  if (paths.isEmpty()) co_return answer;
  const double end = Uptime::now() + deadline.count() / 1000.0;
  auto left = [end] {
    return std::chrono::milliseconds(std::max<qint64>(0, qint64((end - Uptime::now()) * 1000)));
  };

  // Reading the table never touches the mounts themselves.
  QFuture<QHash<QString, QStringList>> grouping = pool().run([paths] {
    const QSet<QString> points = Volumes::mountPoints();
    QHash<QString, QStringList> groups;
    for (const QString& path : paths) groups[mountOf(path, points)].append(path);
    return groups;
  });
  // Tasks are made before their awaits (g++ 12 and awaited temporaries).
  QCoro::Task<bool> waiting = Deadline::finishedWithin(grouping, left());
  const bool grouped = co_await std::move(waiting);
  const std::optional<QHash<QString, QStringList>> groups =
      grouped ? std::make_optional(grouping.takeResult()) : std::nullopt;
  if (!groups) {
    for (const QString& path : paths) answer.unknown.insert(path);
    co_return answer;
  }

  const QSet<QString> hung = hungMounts();
  struct Started {
    std::shared_ptr<Job> job;
    QStringList paths;
    QFuture<QSet<QString>> missing;
  };
  QList<Started> started;
  for (auto it = groups->cbegin(); it != groups->cend(); ++it) {
    if (hung.contains(it.key())) {
      for (const QString& path : it.value()) answer.unknown.insert(path);
      continue;
    }
    auto job = std::make_shared<Job>(Job{it.key()});
    const QStringList group = it.value();
    started.append({job, group, pool().run([group, job] { return missingOf(group, job); })});
  }

  for (const Started& s : started) {
    QCoro::Task<bool> answering = Deadline::finishedWithin(s.missing, left());
    const bool done = co_await std::move(answering);
    if (done) {
      // Sets built on the job's thread: the first is taken whole.
      if (answer.missing.isEmpty())
        answer.missing = s.missing.result();
      else
        answer.missing.unite(s.missing.result());
      continue;
    }
    for (const QString& path : s.paths) answer.unknown.insert(path);
    Registry& r = registry();
    std::lock_guard g(r.lock);
    if (!s.job->done && !s.job->overdue) {
      s.job->overdue = true;
      ++r.hung[s.job->mount];
    }
  }
  co_return answer;
}

}  // namespace PathProbe
