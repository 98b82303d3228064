// Person mattes of 960 × 540 footage baked by the matte cache: the 4 s
// walking clip of the tests (40 frames, people crossing a plaza), scaled
// to 540 lines and pillarboxed to 960 × 540, baked from the file to the
// finished mattes, beside the ffmpeg command decoding and scaling the same
// frames to 960 × 540.
//
//   Bake/40frames_960x540   SubjectMaskCache::prebake of the whole clip into
//                           an empty store (reading, segmenting on the
//                           device, writing the PNGs), and `ffmpeg -i file
//                           -vf scale=960:540 -f null -` in the same
//                           iteration, each timed as wall time from its
//                           start. Counters: mattes_per_s (the goal: at
//                           least 6 on 4 cores), ours_s, ffmpeg_s,
//                           ours_over_ffmpeg.
//
// Before any time counts, a bake must give 40 mattes and the one of the
// frame at 1.2 s must cover the man in the dark jacket left of the sign
// (half of his box at least) and leave the grass below everyone black;
// ffmpeg must report 40 frames. Run it pinned to 2 and to 4 cores (ffmpeg
// inherits them); the label notes the load average.
//
//   taskset -c 5,11 build/release/bench/SubjectMatteBench
//   taskset -c 4,7,9,12 build/release/bench/SubjectMatteBench

#include "Engine/Subject/SubjectMaskCache.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr int kFrames = 40;

// The tests' walking clip, 512 × 384 at 10 frames a second.
QString walking() { return QStringLiteral(QOR_BENCH_FIXTURES "/faces/people-walking.mp4"); }

QString footage() {
  return BenchMedia::madeOnce(
      QStringLiteral("walking-4s-960x540.mp4"),
      {"-i", walking(), "-vf", "scale=720:540,pad=960:540:120:0", "-c:v", "libx264", "-preset",
       "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"});
}

// The walker and the grass in pixels of the 512 × 384 clip at 1.2 s,
// measured by hand once, laid on the 960 × 540 footage.
QRect onFootage(const QRect& r) {
  const double s = 540.0 / 384.0;
  return QRect(120 + int(std::lround(r.x() * s)), int(std::lround(r.y() * s)),
               int(std::lround(r.width() * s)), int(std::lround(r.height() * s)));
}

double share(const QImage& matte, const QRect& box) {
  qint64 set = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) set += qGray(matte.pixel(x, y)) >= 128;
  return double(set) / double(box.width() * box.height());
}

struct Baked {
  int mattes = 0;
  QImage at1200ms;
};

// One bake of the whole clip into a fresh store.
Baked bake(const QString& file) {
  QTemporaryDir store;
  auto cache =
      std::make_unique<SubjectMaskCache>(SubjectMaskCache::Options{store.filePath("mattes"), {}});
  const QUrl url = QUrl::fromLocalFile(file);
  QSemaphore done;
  cache->prebake(url, 0, 4, SubjectMaskMode::person(), std::nullopt,
                 SubjectMaskCache::Priority::utility, [&](double p) {
                   if (p >= 1) done.release();
                 });
  done.acquire();
  cache->waitForIdle(600000);  // the PNG writes
  const SubjectMaskCache::Series s = cache->series(url, SubjectMaskMode::person(), std::nullopt);
  Baked out;
  out.mattes = int(cache->ticksOnDisk(s).size());
  out.at1200ms = cache->matte(url, 1.2, SubjectMaskMode::person());
  return out;
}

qint64 ffmpegFrames(const QString& file) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-i", file, "-vf", "scale=960:540", "-f", "null", "-"});
  if (!ffmpeg.waitForFinished(3600000) || ffmpeg.exitCode() != 0) return -1;
  const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
  qint64 frames = -1;
  QRegularExpressionMatchIterator it = QRegularExpression("frame=\\s*(\\d+)").globalMatch(log);
  while (it.hasNext()) frames = it.next().captured(1).toLongLong();
  return frames;
}

double secondsOf(const std::function<void()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void bakeClip(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel() + " cores " + std::to_string(QThread::idealThreadCount()));
  const QString file = footage();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the footage");
  const Baked check = bake(file);
  if (check.mattes != kFrames) return state.SkipWithError("the bake did not give 40 mattes");
  if (check.at1200ms.size() != QSize(960, 540) ||
      share(check.at1200ms, onFootage(QRect(250, 124, 12, 45))) < 0.5 ||
      share(check.at1200ms, onFootage(QRect(0, 250, 180, 90))) > 0.01)
    return state.SkipWithError("the matte at 1.2 s does not cut out the walker");
  if (ffmpegFrames(file) != kFrames) return state.SkipWithError("ffmpeg did not give 40 frames");

  double ours = 0, peer = 0;
  for (auto _ : state) {
    const double mine = secondsOf([&] { benchmark::DoNotOptimize(bake(file)); });
    state.SetIterationTime(mine);
    ours += mine;
    peer += secondsOf([&] { benchmark::DoNotOptimize(ffmpegFrames(file)); });
  }
  const double n = double(state.iterations());
  state.counters["mattes_per_s"] = kFrames * n / ours;
  state.counters["ours_s"] = ours / n;
  state.counters["ffmpeg_s"] = peer / n;
  state.counters["ours_over_ffmpeg"] = ours / peer;
}

BENCHMARK(bakeClip)
    ->Name("Bake/40frames_960x540")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
