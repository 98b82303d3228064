// Search by picture over an attached source: one store of 1,000,000 frame
// rows (1,000 files of 1,000 frames, 1.5 GB of half floats, about what a
// drive of long takes holds), mapped from disk as a search maps it. One run
// scores every row in blocks of 4,096 and makes each file's best span; it
// is checked for the planted best row's file and time before its time
// counts. OpenBLAS runs on one thread: run the whole benchmark under
// `taskset -c N` so both sides share the core.
//
// The peer is numpy (SourceStoreBench.py), run in the same benchmark run on
// the same core (the child inherits the affinity; OPENBLAS_NUM_THREADS=1):
// it maps the same vector file and widens and scores it in the same blocks,
// timed by its own clock over that loop only. Load average in the label.
//
// The store's files are made once in the benchmarks' media folder and kept
// between runs (the page cache then holds them for both sides alike).
//
// The other half is what every edit costs while a drive is attached: an
// ensure of a source whose 5,000 videos (200 folders of 25, each beside 25
// other files, every tenth with a skipped "node_modules" folder) are all
// indexed and unchanged. BM_UnchangedEnsure times SourceIndexer::ensure up
// to the end of its drain: the coarse and the dense pass, each a scan and a
// record and stamp comparison per file; checked to sample nothing and to
// report 5,000 of 5,000 complete at both levels. BM_FindPeer is
// find -printf '%s %T@ %p' over the same tree with the same pruning,
// process start included, as SourceScanBench times it, checked to print all
// 10,000 files. Goal: ours at least 0.5 × find's rate. The store lives in
// a data folder of the benchmark's own (XDG_DATA_HOME under the media
// folder), never the user's.

#include "Engine/Footage/SourceStore.h"
#include "Engine/Footage/VisualSearch.h"
#include "Platform/Blas.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/BenchMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFloat16>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <random>

namespace {

constexpr int kFiles = 1000;
constexpr int kFrames = 1000;
constexpr qint64 kRows = qint64(kFiles) * kFrames;
constexpr int kDim = SourceStore::kDimension;
constexpr int kPlantedFile = 637;
constexpr int kPlantedFrame = 211;
constexpr double kInterval = 2.0;

std::vector<float> unitRow(std::mt19937& random) {
  std::normal_distribution<float> normal;
  std::vector<float> row(kDim);
  double sum = 0;
  for (float& v : row) {
    v = normal(random);
    sum += double(v) * v;
  }
  const float scale = float(1 / std::sqrt(sum));
  for (float& v : row) v *= scale;
  return row;
}

struct Source {
  QString folder;
  std::vector<float> query;
  std::unique_ptr<SourceStore> store;
};

QString clipPath(int f) { return QStringLiteral("/drive/day%1/clip%2.mov").arg(f % 7).arg(f); }

// The two files written as the store writes them, without a million
// appends' manifest rewrites.
bool makeStoreFiles(const QString& folder, std::mt19937& random) {
  QDir().mkpath(folder);
  QFile vectors(folder + QStringLiteral("/vectors.f16"));
  if (!vectors.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  std::vector<float> query = unitRow(random);
  std::vector<qfloat16> halves(size_t(kFrames) * kDim);
  std::vector<float> rows(size_t(kFrames) * kDim);
  QJsonArray manifest;
  for (int f = 0; f < kFiles; ++f) {
    QJsonArray times;
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<float> row =
          f == kPlantedFile && i == kPlantedFrame ? query : unitRow(random);
      std::copy(row.begin(), row.end(), rows.begin() + qsizetype(i) * kDim);
      times.append(0.5 + kInterval * i);
    }
    qFloatToFloat16(halves.data(), rows.data(), qsizetype(rows.size()));
    const qint64 bytes = qint64(halves.size()) * 2;
    if (vectors.write(reinterpret_cast<const char*>(halves.data()), bytes) != bytes) return false;
    manifest.append(QJsonObject{{"path", clipPath(f)},
                                {"size", 1e9},
                                {"mtime", 1.7e9},
                                {"duration", kInterval * kFrames},
                                {"interval", kInterval},
                                {"times", times},
                                {"offset", double(qint64(f) * kFrames)}});
  }
  QFile query32(folder + QStringLiteral("/query.f32"));
  QFile json(folder + QStringLiteral("/manifest.json"));
  return vectors.flush() && query32.open(QIODevice::WriteOnly) &&
         query32.write(reinterpret_cast<const char*>(query.data()), kDim * 4) == kDim * 4 &&
         json.open(QIODevice::WriteOnly) &&
         json.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact)) > 0;
}

const Source& source() {
  static const Source made = [] {
    Source s;
    s.folder = BenchMedia::folder() + QStringLiteral("/source-store-1m");
    const QString done = s.folder + QStringLiteral("/made");
    if (!QFile::exists(done)) {
      std::mt19937 random(11);
      if (!makeStoreFiles(s.folder, random)) return s;
      QFile(done).open(QIODevice::WriteOnly);
    }
    QFile q(s.folder + QStringLiteral("/query.f32"));
    if (!q.open(QIODevice::ReadOnly)) return s;
    const QByteArray bytes = q.readAll();
    if (bytes.size() != kDim * 4) return s;
    s.query.resize(kDim);
    std::memcpy(s.query.data(), bytes.constData(), kDim * 4);
    s.store = std::make_unique<SourceStore>(s.folder);
    return s;
  }();
  return made;
}

bool plantedFirst(const QList<VisualSearch::Hit>& hits) {
  const VisualSearch::Hit* best = nullptr;
  for (const VisualSearch::Hit& h : hits)
    if (!best || h.score > best->score) best = &h;
  return hits.size() == kFiles && best &&
         best->url == QUrl::fromLocalFile(clipPath(kPlantedFile)) &&
         std::abs(best->peakTime - (0.5 + kInterval * kPlantedFrame)) < 1e-3 && best->score > 0.99f;
}

void BM_ScoreMillionRows(benchmark::State& state) {
  Blas::setThreads(1);
  const Source& s = source();
  if (!s.store || s.store->rows() != kRows) {
    state.SkipWithError("the store could not be made or loaded");
    return;
  }
  if (!plantedFirst(s.store->search(s.query, 1))) {
    state.SkipWithError("the planted row's file is not the best hit");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.store->search(s.query, 1));
  state.counters["rows"] = double(kRows);
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_ScoreMillionRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_NumpyPeer(benchmark::State& state) {
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                             ? QStringLiteral("/usr/bin/python3")
                             : QStandardPaths::findExecutable(QStringLiteral("python3"));
  const QString script = QStringLiteral(QOR_SOURCE_STORE_PEER);
  if (python.isEmpty() || !QFile::exists(script)) {
    state.SkipWithError("python3 or the peer script is missing");
    return;
  }
  const Source& s = source();
  if (!s.store) {
    state.SkipWithError("the store could not be made");
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QStringLiteral("1"));
  env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
  const QRegularExpression answer(QStringLiteral("seconds=([0-9.]+) best=([0-9]+)"));
  const qint64 planted = qint64(kPlantedFile) * kFrames + kPlantedFrame;
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(python, {script, s.folder + QStringLiteral("/vectors.f16"), QString::number(kRows),
                     s.folder + QStringLiteral("/query.f32")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
      state.SkipWithError(("the peer failed: " + p.readAllStandardError()).constData());
      return;
    }
    const auto m = answer.match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch() || m.captured(2).toLongLong() != planted) {
      state.SkipWithError("the peer did not find the planted row");
      return;
    }
    state.SetIterationTime(m.captured(1).toDouble());
  }
  state.counters["rows"] = double(kRows);
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_NumpyPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// ---- an unchanged ensure beside find

constexpr int kTreeFolders = 200;
constexpr int kTreePerFolder = 25;
constexpr int kTreeFiles = kTreeFolders * kTreePerFolder;

QString ensureTree() { return BenchMedia::folder() + QStringLiteral("/source-ensure-5k"); }

void touchFile(const QString& path, qint64 bytes, const QDateTime& modified) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(QByteArray(bytes, 'x'));
  f.flush();
  f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// The tree, and a store that holds every video of it, complete at both
// levels: 8 frames 1.25 s apart (a 10 s clip), stamped as the files are.
bool makeEnsureTree() {
  const QString r = ensureTree();
  if (QFile::exists(r + QStringLiteral("/.complete"))) return true;
  QDir(r).removeRecursively();
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
  const char* kinds[] = {"mov", "mp4", "MXF", "mts", "mkv"};
  QStringList videos;
  for (int f = 0; f < kTreeFolders; ++f) {
    const QString folder = r + QStringLiteral("/day-%1/card/CLIPS").arg(f, 3, 10, QChar('0'));
    QDir().mkpath(folder);
    for (int i = 0; i < kTreePerFolder; ++i) {
      const int n = f * kTreePerFolder + i;
      const QString video =
          folder + QStringLiteral("/C%1.%2").arg(n, 5, 10, QChar('0')).arg(kinds[n % 5]);
      touchFile(video, 1 + n % 97, t0.addSecs((n * 7919) % 100'000));
      videos.append(video);
      touchFile(folder + QStringLiteral("/C%1.xml").arg(n, 5, 10, QChar('0')), 10, t0);
    }
    if (f % 10 == 0) {
      QDir().mkpath(folder + QStringLiteral("/node_modules"));
      for (int i = 0; i < kTreePerFolder; ++i)
        touchFile(folder + QStringLiteral("/node_modules/x%1.mov").arg(i), 1, t0);
    }
  }
  // The store's two files as its appends would leave them.
  const QString store = SourceStore::root() + QLatin1Char('/') + SourceStore::folderKey(r);
  QDir(store).removeRecursively();
  QDir().mkpath(store);
  QJsonArray manifest;
  QJsonArray times;
  for (int i = 0; i < 8; ++i) times.append(0.5 + 1.25 * i);
  for (qsizetype v = 0; v < videos.size(); ++v) {
    const SourceStore::Stamp stamp = SourceStore::stamp(videos[v]);
    manifest.append(QJsonObject{{"path", videos[v]},
                                {"size", double(stamp.size)},
                                {"mtime", double(stamp.mtime)},
                                {"duration", 10.0},
                                {"interval", 1.25},
                                {"times", times},
                                {"offset", double(v * 8)}});
  }
  QFile vectors(store + QStringLiteral("/vectors.f16"));
  QFile json(store + QStringLiteral("/manifest.json"));
  if (!vectors.open(QIODevice::WriteOnly) || !vectors.resize(qint64(videos.size()) * 8 * 1536) ||
      !json.open(QIODevice::WriteOnly) ||
      json.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact)) <= 0)
    return false;
  touchFile(r + QStringLiteral("/.complete"), 0, t0);
  return true;
}

void BM_UnchangedEnsure(benchmark::State& state) {
  if (!makeEnsureTree()) {
    state.SkipWithError("the tree or its store could not be made");
    return;
  }
  const MediaSource source{QUuid::createUuid(), MediaSource::Kind::volume, "Bench", ensureTree()};
  std::atomic<int> looks{0};
  SourceIndexer::Services services;
  services.look = [&](const QString&, int, const CancelFlag&) -> SourceLook::Looked {
    ++looks;
    throw VisualSearchError::model(QStringLiteral("nothing should be sampled"));
  };
  services.isInstalled = [] { return true; };
  SourceIndexer indexer(services);
  auto pass = [&] {
    indexer.ensure({source});
    while (indexer.isWorking()) QThread::usleep(50);
  };
  auto checked = [&] {
    QCoreApplication::processEvents();  // the passes' progress
    const SourceIndexer::Progress p = indexer.progress().value(source.path);
    return looks == 0 && p == SourceIndexer::Progress{
                                  .done = kTreeFiles, .dense = kTreeFiles, .total = kTreeFiles};
  };
  pass();  // loads the store
  if (!checked()) {
    state.SkipWithError("the pass sampled files or did not find them all complete");
    return;
  }
  for (auto _ : state) {
    pass();
    state.PauseTiming();
    if (!checked()) {
      state.SkipWithError("the pass sampled files or did not find them all complete");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTreeFiles);
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_UnchangedEnsure)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_FindPeer(benchmark::State& state) {
  if (!makeEnsureTree()) {
    state.SkipWithError("the tree could not be made");
    return;
  }
  const QStringList arguments{ensureTree(),   "(",           "-name",  ".*", "-o",    "-name",
                              "node_modules", ")",           "-prune", "-o", "-type", "f",
                              "-printf",      "%s %T@ %p\\n"};
  for (auto _ : state) {
    QProcess find;
    find.start(QStringLiteral("find"), arguments);
    find.waitForFinished(-1);
    const QByteArray out = find.readAllStandardOutput();
    state.PauseTiming();
    // Its 10,000 files and the ".complete" mark (hidden entries are pruned).
    if (find.exitCode() != 0 || out.count('\n') != 2 * kTreeFiles) {
      state.SkipWithError("find failed or printed the wrong files");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTreeFiles);
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_FindPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  // The attached source's store is kept in a data folder of the benchmark's
  // own.
  qputenv("XDG_DATA_HOME", (BenchMedia::folder() + QStringLiteral("/data")).toUtf8());
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
