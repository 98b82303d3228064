// The memory the two indexers of a video take, by the size of its
// pictures: a 2-second clip at 4K and at 1080p (testsrc2, 30 fps, H.264, a
// sine tone under it), made once by the ffmpeg command.
//
//   Notes/<height>     FootageIndexer::gather: the contact sheet, the
//                      sound's levels and classes and the three-frame
//                      picture reading, started together (no speech route
//                      is installed, so no transcript is asked). Checked for
//                      a sheet, levels and the picture reading.
//   Pictures/<height>  VisualIndex::build through the real frame reader
//                      (defaultServices()), the encoder replaced by unit
//                      vectors: the frames it samples, kept 16 at a time in
//                      320 × 320. Checked for one row per planned frame.
//
// Counters: peak_mb, the process's peak resident size during the run above
// its resident size before it (the peak is reset first through
// /proc/self/clear_refs); frames_mb, the pictures the indexer itself keeps at
// once at its largest. The memory check: at 4K, peak_mb stays within
// kBudgetMb, and within kGrowthOver1080p times the same run's 1080p figure
// when the 1080p case ran first in the same process. A run over either
// bound ends with an error instead of its figures. Time is not the
// measure here; one iteration each, from empty caches.

#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualIndexPlan.h"
#include "Engine/FootageIndex/FootageIndexer.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "support/BenchMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

constexpr double kSeconds = 2;
// A 4K run may take this much above where it started.
constexpr double kBudgetMb = 400;
// ... and at most this many times the 1080p run's growth.
constexpr double kGrowthOver1080p = 1.5;

QString clip(int height) {
  const int width = height * 16 / 9;
  return BenchMedia::madeOnce(QStringLiteral("index-2s-%1p.mp4").arg(height),
                              {"-f",
                               "lavfi",
                               "-i",
                               QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                                   .arg(width)
                                   .arg(height)
                                   .arg(kSeconds),
                               "-f",
                               "lavfi",
                               "-i",
                               QStringLiteral("sine=frequency=440:duration=%1").arg(kSeconds),
                               "-map",
                               "0:v",
                               "-map",
                               "1:a",
                               "-c:v",
                               "libx264",
                               "-preset",
                               "veryfast",
                               "-g",
                               "30",
                               "-pix_fmt",
                               "yuv420p",
                               "-c:a",
                               "aac",
                               "-b:a",
                               "96k"});
}

// Kilobytes of a "Vm…:" line of /proc/self/status, -1 when unreadable.
double statusMb(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) {
      const QList<QByteArray> parts = line.simplified().split(' ');
      return parts.size() >= 2 ? parts[1].toDouble() / 1024 : -1;
    }
  return -1;
}

// Starts a peak from now: the kernel's high-water mark set to the current
// resident size.
bool resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

std::map<std::string, double>& growthByCase() {
  static std::map<std::string, double> seen;
  return seen;
}

// Reports the peak growth and applies the check; false when it failed.
bool report(benchmark::State& bench, const std::string& kind, int height, double before,
            double framesMb) {
  const double peak = statusMb("VmHWM:") - before;
  bench.counters["peak_mb"] = peak;
  bench.counters["frames_mb"] = framesMb;
  growthByCase()[kind + std::to_string(height)] = peak;
  if (height < 2160) return true;
  if (peak > kBudgetMb) {
    bench.SkipWithError(("4K peak " + std::to_string(int(peak)) + " MB over the budget").c_str());
    return false;
  }
  const auto hd = growthByCase().find(kind + "1080");
  if (hd != growthByCase().end() && hd->second > 0 && peak > kGrowthOver1080p * hd->second) {
    bench.SkipWithError(("4K peak " + std::to_string(int(peak)) + " MB against 1080p's " +
                         std::to_string(int(hd->second)) + " MB")
                            .c_str());
    return false;
  }
  return true;
}

MediaAsset assetOf(const QString& file, int height) {
  MediaAsset asset;
  asset.name = QFileInfo(file).baseName();
  asset.url = QUrl::fromLocalFile(file);
  asset.duration = kSeconds;
  asset.width = height * 16 / 9;
  asset.height = height;
  asset.hasVideo = true;
  asset.hasAudio = true;
  return asset;
}

void notes(benchmark::State& bench) {
  const int height = int(bench.range(0));
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = clip(height);
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the clip");
  HostedRoutes::install({});
  const MediaAsset asset = assetOf(file, height);
  ProjectState project;
  project.library.append(asset);
  for (auto _ : bench) {
    const double before = statusMb("VmRSS:");
    if (!resetPeak()) return bench.SkipWithError("the peak cannot be reset");
    std::optional<FootageIndexer::Evidence> evidence;
    auto run = [&]() -> QCoro::Task<void> {
      evidence = co_await FootageIndexer::gather(project, asset);
    };
    auto running = run();
    while (!evidence) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!evidence->sheetJpegBase64 || evidence->sheetTimes.isEmpty())
      return bench.SkipWithError("the evidence holds no sheet");
    if (!evidence->levels || !evidence->picture)
      return bench.SkipWithError("the evidence lacks levels or the picture reading");
    // The sheet's tiles (at most 320 × 180 each) and one 256-px reading.
    const double frames = (evidence->sheetTimes.size() * 320.0 * 180 + 256.0 * 144) * 4 / 1048576;
    if (!report(bench, "notes", height, before, frames)) return;
    bench.SetIterationTime(1);
  }
}

class UnitVectors {
 public:
  std::vector<std::vector<float>> operator()(const QList<QImage>& batch) const {
    std::vector<std::vector<float>> out;
    for (qsizetype i = 0; i < batch.size(); ++i) {
      std::vector<float> v(size_t(VisualIndex::FileIndex::kDimension), 0.0f);
      v[size_t(i) % v.size()] = 1.0f;
      out.push_back(std::move(v));
    }
    return out;
  }
};

void pictures(benchmark::State& bench) {
  const int height = int(bench.range(0));
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = clip(height);
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the clip");
  for (auto _ : bench) {
    QTemporaryDir sidecars;
    VisualIndex::Services services = VisualIndex::defaultServices();
    services.isInstalled = [] { return true; };
    services.knownFailure = [] { return std::optional<QString>(); };
    services.install = [] {};
    services.warm = [] {};
    services.embed = UnitVectors();
    services.directory = sidecars.path();
    const double before = statusMb("VmRSS:");
    if (!resetPeak()) return bench.SkipWithError("the peak cannot be reset");
    VisualIndex index(services);
    const QUrl url = QUrl::fromLocalFile(file);
    index.enqueue({url});
    QElapsedTimer guard;
    guard.start();
    while (!QFileInfo::exists(index.sidecarPath(url)) || index.isWorking()) {
      if (guard.elapsed() > 600000) return bench.SkipWithError("the index did not finish");
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(20);
    }
    const std::shared_ptr<const VisualIndex::FileIndex> built = index.index(url);
    const qsizetype planned = VisualIndexPlan::plan(kSeconds).times.size();
    if (!built || qsizetype(built->times.size()) != planned)
      return bench.SkipWithError("the index does not hold one row per planned frame");
    // The batch: at most 16 pictures of 320 × 180 (the clip's shape in the box).
    const double frames =
        std::min<qsizetype>(planned, VisualIndex::kBatch) * 320.0 * 180 * 4 / 1048576;
    if (!report(bench, "pictures", height, before, frames)) return;
    bench.SetIterationTime(1);
  }
}

}  // namespace

BENCHMARK(notes)->Name("Notes")->Arg(1080)->Arg(2160)->Iterations(1)->UseManualTime();
BENCHMARK(pictures)->Name("Pictures")->Arg(1080)->Arg(2160)->Iterations(1)->UseManualTime();

int main(int argc, char** argv) {
  // Empty caches: waveform peaks and sound classes are made fresh.
  QTemporaryDir data(QDir::tempPath() + QStringLiteral("/qor-bench-data-XXXXXX"));
  setenv("XDG_DATA_HOME", data.path().toUtf8().constData(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qor-video"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
