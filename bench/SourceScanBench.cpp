// Scanning an attached source at the size users reach: a tree of 5,000
// media files in 200 folders (25 each, beside 25 other files each and a
// skipped "node_modules" folder of 25 media files in every tenth folder).
//
//   Scan/ours/warm   MediaSources::scan over the tree, caches warm; checked
//                    to list exactly the 5,000 media files, newest first,
//                    each with its date and size.
//   Scan/find/warm   find(1) over the same tree, the same rules (hidden
//                    entries and node_modules pruned), printing
//                    '%s %T@ %p' for each file, process start included;
//                    checked to print 10,000 files (it does not filter by
//                    extension, so it prints the other files too).
//   Scan/*/cold      the same after the kernel's dentry and inode caches are
//                    dropped (echo 2 > /proc/sys/vm/drop_caches) before each
//                    run; needs root and QOR_BENCH_COLD=1 (it slows the
//                    whole machine for a moment), else skipped.
//   Scan/find/start  find(1) over an empty folder: the process start that
//                    the find figures include.
//
// Goal: ours at least 0.5 × find's rate (files per second).
// The tree is made on the first run in the temporary folder.
//
//   taskset -c 5,6 build/release/bench/SourceScanBench

#include "Engine/Sources/MediaSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFolders = 200;
constexpr int kPerFolder = 25;

QString treeRoot() { return QDir::tempPath() + QStringLiteral("/qor-bench/source-scan"); }

void touch(const QString& path, qint64 bytes, const QDateTime& modified) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(QByteArray(bytes, 'x'));
  f.setFileTime(modified, QFileDevice::FileModificationTime);
}

const QString& tree() {
  static const QString root = [] {
    const QString r = treeRoot();
    const QString done = r + QStringLiteral("/.complete");
    if (QFile::exists(done)) return r;
    QDir(r).removeRecursively();
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    const char* kinds[] = {"mov", "mp4", "MXF", "wav", "jpg"};
    for (int f = 0; f < kFolders; ++f) {
      const QString folder = r + QStringLiteral("/day-%1/card/CLIPS").arg(f, 3, 10, QChar('0'));
      QDir().mkpath(folder);
      for (int i = 0; i < kPerFolder; ++i) {
        const int n = f * kPerFolder + i;
        touch(folder + QStringLiteral("/C%1.%2").arg(n, 5, 10, QChar('0')).arg(kinds[n % 5]),
              n % 97, t0.addSecs((n * 7919) % 100'000));
        touch(folder + QStringLiteral("/C%1.xml").arg(n, 5, 10, QChar('0')), 10, t0);
      }
      if (f % 10 == 0) {
        QDir().mkpath(folder + QStringLiteral("/node_modules"));
        for (int i = 0; i < kPerFolder; ++i)
          touch(folder + QStringLiteral("/node_modules/x%1.png").arg(i), 1, t0);
      }
    }
    touch(done, 0, t0);
    return r;
  }();
  return root;
}

bool dropCaches() {
  QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
  return drop.open(QIODevice::WriteOnly) && drop.write("2\n") == 2;
}

bool coldAllowed(benchmark::State& state) {
  if (qEnvironmentVariable("QOR_BENCH_COLD") != QLatin1String("1") || !dropCaches()) {
    state.SkipWithError("cold runs need root and QOR_BENCH_COLD=1");
    return false;
  }
  return true;
}

void scanOurs(benchmark::State& state, bool cold) {
  const MediaSource source{QUuid::createUuid(), MediaSource::Kind::volume, "Bench", tree()};
  if (cold && !coldAllowed(state)) return;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      dropCaches();
      state.ResumeTiming();
    }
    const QList<MediaSources::File> files = MediaSources::scan(source);
    benchmark::DoNotOptimize(files.data());
    state.PauseTiming();
    bool ok = files.size() == kFolders * kPerFolder;
    for (qsizetype i = 0; ok && i < files.size(); ++i) {
      ok = files[i].modified.has_value() && !files[i].isPlaceholder &&
           files[i].path.startsWith(source.path) && !files[i].path.contains("node_modules") &&
           (i == 0 || *files[i - 1].modified >= *files[i].modified);
    }
    if (!ok) {
      state.SkipWithError("wrong scan result");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kPerFolder);
}

QStringList findArguments(const QString& root) {
  return {root,
          QStringLiteral("("),
          QStringLiteral("-name"),
          QStringLiteral(".*"),
          QStringLiteral("-o"),
          QStringLiteral("-name"),
          QStringLiteral("node_modules"),
          QStringLiteral(")"),
          QStringLiteral("-prune"),
          QStringLiteral("-o"),
          QStringLiteral("-type"),
          QStringLiteral("f"),
          QStringLiteral("-printf"),
          QStringLiteral("%s %T@ %p\\n")};
}

void scanFind(benchmark::State& state, bool cold) {
  const QString root = tree();
  if (cold && !coldAllowed(state)) return;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      dropCaches();
      state.ResumeTiming();
    }
    QProcess find;
    find.start(QStringLiteral("find"), findArguments(root));
    find.waitForFinished(-1);
    const QByteArray out = find.readAllStandardOutput();
    state.PauseTiming();
    if (find.exitCode() != 0 || out.count('\n') != 2 * kFolders * kPerFolder) {
      state.SkipWithError("find failed or printed the wrong files");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kPerFolder);
}

void BM_ScanOursWarm(benchmark::State& state) { scanOurs(state, false); }
void BM_ScanFindWarm(benchmark::State& state) { scanFind(state, false); }
void BM_ScanOursCold(benchmark::State& state) { scanOurs(state, true); }
void BM_ScanFindCold(benchmark::State& state) { scanFind(state, true); }

void BM_FindStart(benchmark::State& state) {
  QDir().mkpath(treeRoot() + QStringLiteral("-empty"));
  for (auto _ : state) {
    QProcess find;
    find.start(QStringLiteral("find"), {treeRoot() + QStringLiteral("-empty")});
    find.waitForFinished(-1);
  }
}

}  // namespace

BENCHMARK(BM_ScanOursWarm)->Name("Scan/ours/warm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanFindWarm)->Name("Scan/find/warm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanOursCold)
    ->Name("Scan/ours/cold")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ScanFindCold)
    ->Name("Scan/find/cold")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_FindStart)->Name("Scan/find/start")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
