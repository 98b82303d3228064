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

#include "Engine/Footage/SourceStore.h"
#include "Platform/Blas.h"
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

#include <benchmark/benchmark.h>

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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
