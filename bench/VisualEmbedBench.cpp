// Search by picture's encoders on libtorch beside python3-torch running the
// same TorchScript file, in the same run on the same cores.
//
//   ImageTower/python3-torch  bench/visual/peer_embed.py: batches of 16
//                             random 224-px frames through the base-size
//                             image tower, torch.set_num_threads(2) and
//                             OPENBLAS_NUM_THREADS=2, inference mode, output
//                             checked; its own frames per second.
//   ImageTower/ours           TorchEncoder (the loader the program installs)
//                             on the same file, 2 threads, batches of 16
//                             random frames, each row normalised. Before the
//                             time counts every frame must give 768 finite
//                             values of unit length. Counter `vsPeer`: our
//                             rate over the peer's.
//   TextQuery/python3-torch, TextQuery/ours  one [1, 64] row of ids through
//                             the base-size text tower, the same way.
// Goal: ours >= 0.9 × the peer's frames per second. The text query's time is
// noted. Tokenizing a phrase is not timed (microseconds beside the forward).
//
// The towers (ViT-B/16 at 224 px, 768 wide, 12 layers; the text tower of the
// same size) carry random weights: support/BaseTower writes them with the
// program's own libtorch into the benchmarks' media folder on the first run
// (~370 and ~440 MB, never committed), so ours runs from a clean checkout.
// Without python3-torch only the peer cannot run: its cases say so and are
// skipped, and ours has no ratio. Pin the run to two cores (taskset -c A,B;
// the peer inherits them); the label notes the load average.

#include "Engine/Footage/VisualEmbedder.h"
#include "Platform/Inference/TorchEncoder.h"
#include "Platform/Vision/VisualEncoder.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/BaseTower.h"
#include "support/BenchMedia.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <optional>
#include <random>

namespace {

constexpr int kThreads = 2;
constexpr int kBatch = VisualEmbedder::kBatch;
constexpr int kImageBatches = 6;
constexpr int kTextQueries = 20;
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kScripts = QStringLiteral(QOR_BENCH_VISUAL);

std::optional<double> peerImageRate;
std::optional<double> peerQueryMs;

// Empty when python3-torch can run; else why not.
QString whyNoPython() {
  static const QString why = [] {
    QProcess p;
    p.start(kPython, {QStringLiteral("-c"), QStringLiteral("import torch")});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      return QStringLiteral("python3-torch is not installed: no peer, no ratio");
    return QString();
  }();
  return why;
}

// The tower file of `kind` ("image" or "text"), made once; empty with
// `error` set on failure.
QString tower(const QString& kind, QString* error) {
  return BaseTower::file(BenchMedia::folder() + QStringLiteral("/visual"), kind, error);
}

// Runs the peer; its JSON line, or an empty object when it failed.
QJsonObject runPeer(const QString& kind, const QString& path, int count) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QString::number(kThreads));
  env.insert(QStringLiteral("OMP_NUM_THREADS"), QString::number(kThreads));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(kPython, {kScripts + QStringLiteral("/peer_embed.py"), kind, path,
                    QString::number(kThreads), QString::number(count)});
  if (!p.waitForFinished(1800000) || p.exitCode() != 0) return {};
  return QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object();
}

// Every row normalised: 768 finite values of unit length.
bool unitRows(const std::vector<float>& out, int rows) {
  if (out.size() != size_t(rows) * VisualEmbedder::kDimension) return false;
  for (int r = 0; r < rows; ++r) {
    const auto begin = out.begin() + r * VisualEmbedder::kDimension;
    const std::vector<float> row =
        VisualEmbedder::normalized({begin, begin + VisualEmbedder::kDimension});
    double s = 0;
    for (float v : row) {
      if (!std::isfinite(v)) return false;
      s += double(v) * v;
    }
    if (std::abs(s - 1.0) > 1e-4) return false;
  }
  return true;
}

std::unique_ptr<VisualEncoder> loadOurs(benchmark::State& state, const QString& kind) {
  QString error;
  const QString path = tower(kind, &error);
  if (path.isEmpty()) {
    state.SkipWithError(error.toStdString().c_str());
    return nullptr;
  }
  TorchEncoder::setThreads(kThreads);
  try {
    return TorchEncoder::load(path);
  } catch (const VisualSearchError& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
}

void ImageTowerPeer(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  if (const QString why = whyNoPython(); !why.isEmpty()) {
    state.SkipWithError(why.toStdString().c_str());
    return;
  }
  QString error;
  const QString path = tower(QStringLiteral("image"), &error);
  if (path.isEmpty()) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    const QJsonObject r = runPeer(QStringLiteral("image"), path, kImageBatches);
    const double rate = r.value(QLatin1String("images_per_s")).toDouble();
    if (rate <= 0 || r.value(QLatin1String("threads")).toInt() != kThreads) {
      state.SkipWithError("the peer failed or did not run on 2 threads");
      return;
    }
    peerImageRate = rate;
    state.SetIterationTime(kBatch * kImageBatches / rate);
    state.counters["imagesPerS"] = rate;
  }
}

void ImageTowerOurs(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const std::unique_ptr<VisualEncoder> encoder = loadOurs(state, QStringLiteral("image"));
  if (!encoder) return;
  const int side = encoder->info().size;
  std::mt19937 random(16);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> pixels(size_t(kBatch) * 3 * side * side);
  for (float& v : pixels) v = unit(random);
  // The warm-up forward is the check.
  if (!unitRows(encoder->encodeImages(pixels, kBatch), kBatch)) {
    state.SkipWithError("the tower did not give 768 unit-length values a frame");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int b = 0; b < kImageBatches; ++b) {
      const std::vector<float> out = encoder->encodeImages(pixels, kBatch);
      if (!unitRows(out, kBatch)) {
        state.SkipWithError("a batch did not give 768 unit-length values a frame");
        return;
      }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    const double rate = kBatch * kImageBatches / seconds;
    state.counters["imagesPerS"] = rate;
    state.counters["threads"] = TorchEncoder::torchThreads();
    state.counters["blasThreads"] = TorchEncoder::blasThreads();
    if (peerImageRate) state.counters["vsPeer"] = rate / *peerImageRate;
  }
}

void TextQueryPeer(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  if (const QString why = whyNoPython(); !why.isEmpty()) {
    state.SkipWithError(why.toStdString().c_str());
    return;
  }
  QString error;
  const QString path = tower(QStringLiteral("text"), &error);
  if (path.isEmpty()) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    const QJsonObject r = runPeer(QStringLiteral("text"), path, kTextQueries);
    const double ms = r.value(QLatin1String("ms_per_query")).toDouble();
    if (ms <= 0) {
      state.SkipWithError("the peer failed");
      return;
    }
    peerQueryMs = ms;
    state.SetIterationTime(ms / 1000.0);
    state.counters["msPerQuery"] = ms;
  }
}

void TextQueryOurs(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const std::unique_ptr<VisualEncoder> encoder = loadOurs(state, QStringLiteral("text"));
  if (!encoder) return;
  std::vector<int32_t> ids(VisualEmbedder::kTokens);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t(i * 97 % 30000);
  if (!unitRows(encoder->encodeTokens(ids, 1), 1)) {
    state.SkipWithError("the tower did not give 768 unit-length values");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int q = 0; q < kTextQueries; ++q)
      if (!unitRows(encoder->encodeTokens(ids, 1), 1)) {
        state.SkipWithError("a query did not give 768 unit-length values");
        return;
      }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / kTextQueries;
    state.SetIterationTime(ms / 1000.0);
    state.counters["msPerQuery"] = ms;
    if (peerQueryMs) state.counters["vsPeer"] = *peerQueryMs / ms;
  }
}

}  // namespace

// The peer first, so ours can report the ratio; one iteration each (every
// iteration is several forwards already).
BENCHMARK(ImageTowerPeer)->Name("ImageTower/python3-torch")->UseManualTime()->Iterations(1);
BENCHMARK(ImageTowerOurs)->Name("ImageTower/ours")->UseManualTime()->Iterations(1);
BENCHMARK(TextQueryPeer)->Name("TextQuery/python3-torch")->UseManualTime()->Iterations(1);
BENCHMARK(TextQueryOurs)->Name("TextQuery/ours")->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
