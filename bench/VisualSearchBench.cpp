// Search by picture's scoring over a large library: 1,000 indexed files of
// 400 frames (the longest files' share of a sampled hour), their sidecars'
// bytes in memory as a search reads them from disk. One run widens every
// file's half-precision vectors, scores them with one matrix-vector product
// and makes its spans, then ranks all files' spans; it is checked for the
// planted best frame's file first before its time counts. OpenBLAS runs on
// one thread: run the whole benchmark under `taskset -c N` so both sides
// share the core.
//
// The peer is numpy (VisualSearchBench.py), run in the same benchmark run
// on the same core (the child inherits the affinity; OPENBLAS_NUM_THREADS=1):
// it widens the same half floats and does one matrix-vector product per
// file, timed by its own clock over that loop only. Load average in the
// label.
//
// Indexing throughput (frames per second with the base-size image tower,
// decoding included, beside the embedder's rate) needs the inference
// runtime: VisualIndexBench.

#include "Engine/Footage/VisualIndexFile.h"
#include "Engine/Footage/VisualSearch.h"
#include "Platform/Blas.h"
#include "support/BenchMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr int kFiles = 1000;
constexpr int kFrames = 400;
constexpr int kDim = VisualFileIndex::kDimension;
constexpr int kPlantedFile = 637;
constexpr int kPlantedFrame = 211;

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

struct Library {
  std::vector<float> query;
  QByteArray sidecars;  // kFiles sidecars end to end
  qsizetype fileBytes = 0;
  QList<QUrl> urls;
};

const Library& library() {
  static const Library made = [] {
    Library lib;
    std::mt19937 random(5);
    lib.query = unitRow(random);
    lib.fileBytes = VisualIndexFile::kHeaderBytes + VisualIndexFile::kRowBytes * kFrames;
    lib.sidecars.reserve(lib.fileBytes * kFiles);
    for (int f = 0; f < kFiles; ++f) {
      VisualFileIndex index;
      index.interval = 3;
      index.duration = 1200;
      index.vectors.reserve(size_t(kFrames) * kDim);
      for (int i = 0; i < kFrames; ++i) {
        index.times.push_back(0.2f + 3.0f * float(i));
        const std::vector<float> row =
            f == kPlantedFile && i == kPlantedFrame ? lib.query : unitRow(random);
        index.vectors.insert(index.vectors.end(), row.begin(), row.end());
      }
      lib.sidecars += VisualIndexFile::encode(index);
      lib.urls.append(QUrl::fromLocalFile(QStringLiteral("/library/clip%1.mov").arg(f)));
    }
    return lib;
  }();
  return made;
}

// What a search does for files read from their sidecars: widen, score, span;
// then the ranking of every file's spans.
QList<VisualSearch::Hit> scoreAll(const Library& lib) {
  QList<VisualSearch::Hit> hits;
  for (int f = 0; f < kFiles; ++f) {
    const VisualIndexFile::Decoded d = VisualIndexFile::decode(
        QByteArrayView(lib.sidecars.constData() + f * lib.fileBytes, lib.fileBytes));
    hits.append(VisualSearch::spans(lib.query, d.index, lib.urls[f], 3));
  }
  return VisualSearch::rank(std::move(hits), 20);
}

bool plantedFirst(const Library& lib, const QList<VisualSearch::Hit>& hits) {
  return !hits.isEmpty() && hits.first().url == lib.urls[kPlantedFile] &&
         std::abs(hits.first().peakTime - (0.2 + 3.0 * kPlantedFrame)) < 1e-3 &&
         hits.first().score > 0.99f;
}

void BM_ScoreThousandFiles(benchmark::State& state) {
  Blas::setThreads(1);
  const Library& lib = library();
  if (!plantedFirst(lib, scoreAll(lib))) {
    state.SkipWithError("the planted frame's file is not the best hit");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(scoreAll(lib));
  state.counters["frames"] = double(kFiles) * kFrames;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_ScoreThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_NumpyPeer(benchmark::State& state) {
  // Debian's interpreter, whose numpy is the packaged one (on the system's
  // BLAS), ahead of any other python3 on the PATH.
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                             ? QStringLiteral("/usr/bin/python3")
                             : QStandardPaths::findExecutable(QStringLiteral("python3"));
  const QString script = QStringLiteral(QOR_VISUAL_SEARCH_PEER);
  if (python.isEmpty() || !QFile::exists(script)) {
    state.SkipWithError("python3 or the peer script is missing");
    return;
  }
  const Library& lib = library();
  QDir().mkpath(BenchMedia::folder());
  QTemporaryDir dir(BenchMedia::folder() + QStringLiteral("/visual-XXXXXX"));
  const QString data = dir.filePath(QStringLiteral("sidecars.bin"));
  const QString query = dir.filePath(QStringLiteral("query.f32"));
  {
    QFile d(data), q(query);
    if (!d.open(QIODevice::WriteOnly) || d.write(lib.sidecars) != lib.sidecars.size() ||
        !q.open(QIODevice::WriteOnly) ||
        q.write(reinterpret_cast<const char*>(lib.query.data()), kDim * 4) != kDim * 4) {
      state.SkipWithError("could not write the peer's input");
      return;
    }
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QStringLiteral("1"));
  env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
  const QRegularExpression answer(QStringLiteral("seconds=([0-9.]+) best=([0-9]+)"));
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(python, {script, data, QString::number(kFiles), QString::number(kFrames), query});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
      state.SkipWithError(("the peer failed: " + p.readAllStandardError()).constData());
      return;
    }
    const auto m = answer.match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch() || m.captured(2).toInt() != kPlantedFile) {
      state.SkipWithError("the peer did not find the planted file");
      return;
    }
    state.SetIterationTime(m.captured(1).toDouble());
  }
  state.counters["frames"] = double(kFiles) * kFrames;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_NumpyPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
