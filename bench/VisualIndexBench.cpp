// Search by picture's indexing throughput: the real picture index building
// one long H.264 file with the base-size image tower installed, beside the
// embedder alone on the same tower, in the same run on the same cores.
//
//   Embedder   VisualEmbedder::embedImages on batches of 16 random 320×320
//              pictures (the size the index's frames come in), each frame
//              checked for 768 finite values of unit length. Its frames
//              per second are the rate the index is held to.
//   Index      VisualIndex (defaultServices(): ThumbnailReader per file,
//              frames fitted in 320×320, batches of 16, the sidecar written
//              through AtomicFile) indexing 60 s of 1080p testsrc2 at 30 fps
//              (BenchMedia::colourFootage(), keyframe every 2 s): 120 frames
//              at the planned 0.5 s interval, decoding included. Timed from
//              enqueue() to the worker's end; before the time counts the
//              sidecar must read back through VisualIndex::index() with as
//              many rows as the plan gives and every row 768 values of unit
//              length.
//   Alternating  the two in turns, three rounds, the order swapped every
//              round, the embedder given as many pictures as the index
//              embeds (120: seven batches of 16 and one of 8, the index's
//              own batches), so a change of the machine's load falls on
//              both. Counters: `ratio_min`, `ratio_median`, `ratio_max` (the
//              index's frames per second over the embedder's, round by
//              round; goal >= 0.9 in every round), and each side's frames
//              per second over all rounds.
//
// The models folder is laid out in a private data folder: the base-size
// image tower (random weights, made with the program's own libtorch by
// support/BaseTower into the benchmarks' media folder on the first run, as
// VisualEmbedBench does) as "ImageEncoder.pt", with the tests' tiny text
// encoder and tokenizer so the models count as installed. Inference runs on 2 threads
// ("qor.visualThreads" in a private config folder). Pin the run to two cores
// (taskset -c A,B); the label notes the load average. The alternating
// rounds alone: --benchmark_filter=Alternating.

#include "Engine/Footage/VisualEmbedder.h"
#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualIndexPlan.h"
#include "Engine/Footage/VisualModels.h"
#include "Platform/Inference/TorchEncoder.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/BaseTower.h"
#include "support/BenchMedia.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>

namespace {

constexpr int kThreads = 2;
constexpr int kBatch = VisualEmbedder::kBatch;
constexpr int kDim = VisualEmbedder::kDimension;
constexpr int kEmbedBatches = 6;
constexpr qint64 kIndexDeadlineMs = 30 * 60 * 1000;
const QString kTiny = QStringLiteral(QOR_VISUAL_FIXTURES);

std::optional<double> embedderRate;

// The models folder laid out and the models loaded once; empty when ready,
// else why not.
QString prepareModels() {
  static const QString why = []() -> QString {
    // Made once, kept between runs.
    QString error;
    const QString tower = BaseTower::file(BenchMedia::folder() + QStringLiteral("/visual"),
                                          QStringLiteral("image"), &error);
    if (tower.isEmpty()) return error;
    const QString dir = VisualModels::directory();
    if (!QDir().mkpath(dir + QStringLiteral("/tokenizer")))
      return QStringLiteral("could not make the models folder");
    // The tower is large: linked rather than copied.
    if (!QFile::link(tower, dir + QStringLiteral("/ImageEncoder.pt")) &&
        !QFile::copy(tower, dir + QStringLiteral("/ImageEncoder.pt")))
      return QStringLiteral("could not place ImageEncoder.pt");
    for (const char* name : {"TextEncoder.pt", "tokenizer/tokenizer.json"})
      if (!QFile::copy(kTiny + QLatin1Char('/') + QLatin1String(name),
                       dir + QLatin1Char('/') + QLatin1String(name)))
        return QStringLiteral("could not place ") + QLatin1String(name);
    if (!VisualModels::isInstalled()) return QStringLiteral("the models do not count as installed");
    UserDefaults::standard().setInteger(QStringLiteral("qor.visualThreads"), kThreads);
    try {
      VisualModels::models();
    } catch (const VisualSearchError& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }();
  return why;
}

// 768 finite values of unit length (half-precision rows: to 1e-2).
bool unitRow(const float* row, double tolerance) {
  double s = 0;
  for (int i = 0; i < kDim; ++i) {
    if (!std::isfinite(row[i])) return false;
    s += double(row[i]) * row[i];
  }
  return std::abs(std::sqrt(s) - 1.0) <= tolerance;
}

bool unitRows(const std::vector<std::vector<float>>& rows, qsizetype count) {
  if (qsizetype(rows.size()) != count) return false;
  for (const std::vector<float>& r : rows)
    if (r.size() != size_t(kDim) || !unitRow(r.data(), 1e-4)) return false;
  return true;
}

QList<QImage> randomPictures(int count) {
  std::mt19937 random(16);
  QList<QImage> images;
  for (int i = 0; i < count; ++i) {
    QImage image(VisualIndex::kBox, VisualIndex::kBox, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    images.append(image);
  }
  return images;
}

void Embedder(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  if (const QString why = prepareModels(); !why.isEmpty()) {
    state.SkipWithError(why.toStdString().c_str());
    return;
  }
  const QList<QImage> batch = randomPictures(kBatch);
  // The warm-up batch is the check.
  if (!unitRows(VisualEmbedder::embedImages(batch), kBatch)) {
    state.SkipWithError("the embedder did not give 768 unit-length values a frame");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int b = 0; b < kEmbedBatches; ++b)
      if (!unitRows(VisualEmbedder::embedImages(batch), kBatch)) {
        state.SkipWithError("a batch did not give 768 unit-length values a frame");
        return;
      }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    embedderRate = kBatch * kEmbedBatches / seconds;
    state.counters["framesPerS"] = *embedderRate;
    state.counters["threads"] = TorchEncoder::torchThreads();
  }
}

// One index of `url` into a fresh sidecar folder, checked: its seconds and
// frames, or why it failed.
struct Indexed {
  double seconds = 0;
  qsizetype frames = 0;
  QString error;
};

Indexed indexOnce(const QUrl& url) {
  QTemporaryDir sidecars;
  VisualIndex::Services services = VisualIndex::defaultServices();
  services.directory = sidecars.path();
  VisualIndex index(services);
  QElapsedTimer timer;
  timer.start();
  index.enqueue({url});
  // The epoch is written on this thread by queued calls from the worker.
  while (!(index.epoch() >= 1 && !index.isWorking())) {
    if (timer.elapsed() > kIndexDeadlineMs ||
        index.status().kind == VisualIndex::Status::Kind::failed)
      return {0, 0, QStringLiteral("the index did not finish")};
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(10);
  }
  Indexed out;
  out.seconds = double(timer.nsecsElapsed()) / 1e9;
  const std::shared_ptr<const VisualFileIndex> built = index.index(url);
  if (!built || built->count() == 0) return {0, 0, QStringLiteral("the sidecar holds no frames")};
  const qsizetype planned = VisualIndexPlan::plan(built->duration).times.size();
  if (built->count() != planned || built->vectors.size() != size_t(built->count()) * kDim)
    return {0, 0, QStringLiteral("the sidecar's rows are not the planned frames")};
  for (qsizetype r = 0; r < built->count(); ++r)
    if (!unitRow(built->vectors.data() + r * kDim, 1e-2))
      return {0, 0, QStringLiteral("a row is not 768 values of unit length")};
  out.frames = built->count();
  return out;
}

// The label, the models installed and the footage made: the footage's
// address, or nothing when the run is skipped.
std::optional<QUrl> prepared(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  if (const QString why = prepareModels(); !why.isEmpty()) {
    state.SkipWithError(why.toStdString().c_str());
    return std::nullopt;
  }
  const QString footage = BenchMedia::colourFootage();
  if (footage.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the footage");
    return std::nullopt;
  }
  return QUrl::fromLocalFile(footage);
}

void Index(benchmark::State& state) {
  const std::optional<QUrl> footage = prepared(state);
  if (!footage) return;
  const QUrl url = *footage;
  for (auto _ : state) {
    const Indexed run = indexOnce(url);
    if (!run.error.isEmpty()) {
      state.SkipWithError(run.error.toStdString().c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    const double rate = double(run.frames) / run.seconds;
    state.counters["frames"] = double(run.frames);
    state.counters["framesPerS"] = rate;
    if (embedderRate) state.counters["vsEmbedder"] = rate / *embedderRate;
  }
}

// The embedder and the index in turns, the order swapped every round.
void Alternating(benchmark::State& state) {
  const std::optional<QUrl> footage = prepared(state);
  if (!footage) return;
  const QUrl url = *footage;
  const qsizetype frames =
      VisualIndexPlan::plan(60.0).times.size();  // what the index embeds of the footage
  const QList<QImage> pictures = randomPictures(int(frames));
  // The warm-up pass is the embedder's check.
  if (!unitRows(VisualEmbedder::embedImages(pictures.mid(0, kBatch)), kBatch)) {
    state.SkipWithError("the embedder did not give 768 unit-length values a frame");
    return;
  }
  std::vector<double> ratios;
  double embedSeconds = 0, indexSeconds = 0, embedFrames = 0, indexFrames = 0;
  int round = 0;
  for (auto _ : state) {
    double embedRate = 0, indexRate = 0, spent = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn + round) % 2 == 0) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<std::vector<float>> rows = VisualEmbedder::embedImages(pictures);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!unitRows(rows, pictures.size())) {
          state.SkipWithError("a batch did not give 768 unit-length values a frame");
          return;
        }
        embedRate = double(pictures.size()) / seconds;
        embedSeconds += seconds;
        embedFrames += double(pictures.size());
        spent += seconds;
      } else {
        const Indexed run = indexOnce(url);
        if (!run.error.isEmpty()) {
          state.SkipWithError(run.error.toStdString().c_str());
          return;
        }
        indexRate = double(run.frames) / run.seconds;
        indexSeconds += run.seconds;
        indexFrames += double(run.frames);
        spent += run.seconds;
      }
    }
    state.SetIterationTime(spent);
    ratios.push_back(indexRate / embedRate);
    ++round;
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["ratio_max"] = ratios.back();
  state.counters["embedder_framesPerS"] = embedFrames / embedSeconds;
  state.counters["index_framesPerS"] = indexFrames / indexSeconds;
  state.counters["threads"] = TorchEncoder::torchThreads();
}

}  // namespace

// The embedder first, so the index can report the ratio; one iteration each
// (every iteration is a minute of forwards already).
BENCHMARK(Embedder)
    ->Name("VisualIndex/embedder")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(Index)
    ->Name("VisualIndex/index")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(Alternating)
    ->Name("VisualIndex/Alternating")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) {
  // Private data and config folders: the models folder and the thread
  // setting live there.
  QTemporaryDir data, config;
  setenv("XDG_DATA_HOME", QFile::encodeName(data.path()).constData(), 1);
  setenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()).constData(), 1);
  QCoreApplication app(argc, argv);
  TorchEncoder::install();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
