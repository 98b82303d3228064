// The offline-media tracker and the relink search at the sizes users reach.
//
//   Refresh/ours      MediaAvailability::refresh() over a document referring
//                     to 10,000 files (5,000 clips and 10,000 library items;
//                     1,000 of the files missing), awaited on the main
//                     thread; checked to publish exactly the 1,000 missing
//                     files. Counter "stall_ms": the longest time the main
//                     thread did not return to its event loop during a
//                     refresh (a 0 ms timer's longest gap). Goal: < 2 ms.
//   Refresh/idle-loop the meter alone over an idle event loop for 50 ms:
//                     the floor the machine's load puts under "stall_ms".
//   Refresh/inline    the same test done inline on the main thread (every
//                     file's existence asked in one loop, as a tracker
//                     without workers would), timed and checked alike; its
//                     stall is its whole time.
//   Walk/ours         MissingMediaMatcher::match of a name that is not there
//                     over a tree of 200 folders of 200 files (40,200
//                     entries), with a warm cache; checked to stop at
//                     40,000 entries with nothing found. Goal: < 1 s on 2
//                     cores.
//   Walk/find         find(1) over the same tree with the same rules
//                     (-maxdepth 6, hidden entries pruned, -iname), process
//                     start included; checked to find nothing.
//
// The trees are made on the first run in the temporary folder.
//
//   taskset -c 5,6 build/release/bench/AvailabilityBench

#include "Engine/Library/MediaAvailability.h"
#include "Engine/Library/MediaMatcher.h"
#include "Engine/Project/ProjectStore.h"
#include "support/OffscreenMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kFiles = 10000;
constexpr int kMissing = 1000;

QString benchFolder(const QString& name) {
  return QDir::tempPath() + QStringLiteral("/qor-bench/") + name;
}

void touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
}

// 10,000 referenced files in 100 folders; the last kMissing do not exist.
ProjectState document() {
  const QString root = benchFolder(QStringLiteral("availability"));
  ProjectState s;
  for (int i = 0; i < kFiles; ++i) {
    const QString folder = root + QStringLiteral("/f%1").arg(i / 100, 3, 10, QChar('0'));
    const QString path = folder + QStringLiteral("/clip%1.mov").arg(i, 5, 10, QChar('0'));
    const bool present = i < kFiles - kMissing;
    if (present && !QFileInfo::exists(path)) {
      QDir().mkpath(folder);
      touch(path);
    }
    const QUrl url = QUrl::fromLocalFile(path);
    MediaAsset m;
    m.name = url.fileName();
    m.url = url;
    s.library.append(m);
    if (i % 2 == 0) {
      VideoClip c;
      c.name = m.name;
      c.sourceURL = url;
      c.sourceDuration = 2;
      c.timelineStart = i;
      s.clips.append(c);
    }
  }
  return s;
}

// The longest gap between turns of the event loop while it runs.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double stopMs() {
    timer_.stop();
    return longest_ / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

void BM_RefreshOurs(benchmark::State& state) {
  ProjectStore store;
  store.load(document());
  MediaAvailability tracker;
  // The first refresh (at configure) warms the caches.
  tracker.configure(store, nullptr);
  QEventLoop loop;
  QObject::connect(&tracker, &MediaAvailability::refreshed, &loop, &QEventLoop::quit);
  loop.exec();
  StallMeter meter;
  double worst = 0;
  for (auto _ : state) {
    meter.start();
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
      co_await tracker.refresh();
      done = true;
      loop.quit();
    };
    run();
    if (!done) loop.exec();
    worst = std::max(worst, meter.stopMs());
    if (tracker.offlineURLs().size() != kMissing) {
      state.SkipWithError("wrong offline set");
      return;
    }
  }
  state.counters["stall_ms"] = worst;
}

// The meter's floor: the longest gap of an idle event loop over 50 ms, on a
// loaded machine the scheduler's share of any stall figure.
void BM_IdleLoop(benchmark::State& state) {
  StallMeter meter;
  QEventLoop loop;
  double worst = 0;
  for (auto _ : state) {
    meter.start();
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    worst = std::max(worst, meter.stopMs());
  }
  state.counters["stall_ms"] = worst;
}

void BM_RefreshInline(benchmark::State& state) {
  const ProjectState s = document();
  for (auto _ : state) {
    QSet<QUrl> offline;
    for (const QUrl& url : MediaAvailability::referencedURLs(s))
      if (!QFileInfo::exists(url.toLocalFile())) offline.insert(url);
    if (offline.size() != kMissing) {
      state.SkipWithError("wrong offline set");
      return;
    }
  }
}

// 200 folders of 200 files under one root.
QString walkTree() {
  const QString root = benchFolder(QStringLiteral("walk"));
  const QString done = root + QStringLiteral("/.made");
  if (QFileInfo::exists(done)) return root;
  for (int d = 0; d < 200; ++d) {
    const QString folder = root + QStringLiteral("/d%1").arg(d, 3, 10, QChar('0'));
    QDir().mkpath(folder);
    for (int f = 0; f < 200; ++f)
      touch(folder + QStringLiteral("/f%1.mov").arg(f, 3, 10, QChar('0')));
  }
  touch(done);
  return root;
}

void BM_WalkOurs(benchmark::State& state) {
  const QString root = walkTree();
  const QList<MissingMediaMatcher::Missing> missing{
      {QUrl::fromLocalFile(QStringLiteral("/gone/nowhere.mov")), std::nullopt}};
  MissingMediaMatcher::match(missing, QUrl::fromLocalFile(root));  // warm the cache
  for (auto _ : state) {
    const auto match = MissingMediaMatcher::match(missing, QUrl::fromLocalFile(root));
    if (match.examined != MissingMediaMatcher::kMaxEntries || !match.relinks.isEmpty()) {
      state.SkipWithError("the walk did not stop at its bound");
      return;
    }
  }
  state.counters["entries"] = MissingMediaMatcher::kMaxEntries;
}

void BM_WalkFind(benchmark::State& state) {
  const QString root = walkTree();
  const QStringList args{root,    "-mindepth", "1",           "-maxdepth", "6",
                         "-name", ".*",        "-prune",      "-o",        "-type",
                         "f",     "-iname",    "nowhere.mov", "-print"};
  for (auto _ : state) {
    QProcess find;
    find.start(QStringLiteral("find"), args);
    if (!find.waitForFinished(60000) || find.exitCode() != 0 || !find.readAll().isEmpty()) {
      state.SkipWithError("find failed");
      return;
    }
  }
}

BENCHMARK(BM_RefreshOurs)->Name("Refresh/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleLoop)->Name("Refresh/idle-loop")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshInline)->Name("Refresh/inline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkOurs)->Name("Walk/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkFind)->Name("Walk/find")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QCoreApplication>(argc, argv); }
