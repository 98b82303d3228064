// The pixel module on 1920 × 1080 frames, and the pixel study of a shot.
//
//   Measure_<picture>      rasterOf + QorPixels::measure of one frame (the
//                          foreground mask, dots and strokes, the tile)
//   Blobs_<picture>        Mask::blobs of the frame's foreground mask
//   Components_<picture>   Mask::components(1) of the same mask, and
//   OpenCV_<picture>       cv::connectedComponentsWithStats (8-connected,
//                          32-bit labels) of it: the peer
//   VersusOpenCV_<kind>_<picture>  ours (components, or blobs) and the peer
//                          alternately in each iteration on the same mask,
//                          each timed alike; counter "speedVsOpenCV" is the
//                          peer's time over ours (goal ≥ 0.5)
//   Trace/lineArt          QorPixels::trace of the split with the fainter
//                          line mask (the study's last step per shot)
//   Tighten/lineArt        Mask::tighten of 40 text-line boxes
//   Study/16frames_4s_1080p  ReferenceShotStudy::study of a 4 s 1080p H.264
//                          shot (line art wiped on over the shot), 16 frames,
//                          on a worker thread; counter "ofShotLength" is the
//                          time over the shot's 4 s (goal ≤ 0.5 on 2 cores)
//
// <picture> is "lineArt" (paper with 450 dots, most joined by 2-px lines,
// and text-like bars) or "photo" (smooth colour fields under noise, a
// photograph's palette). Every result is checked before its time counts.
// Labels carry the load average at the start. The shot is made with the
// ffmpeg command on the first run and kept in the benchmarks' media folder.
//
//   taskset -c 4,9 build/release/bench/PixelsBench

#include "Engine/Recreation/PixelStudy.h"
#include "QorPixels/Mask.h"
#include "QorPixels/Raster.h"
#include "QorPixels/Tiles.h"
#include "QorPixels/Tracing.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kDots = 450;

// Paper with dots, most joined to the nearest earlier dot by a 2-px line, and two
// columns of text-like bars.
QImage lineArt() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(250, 248, 240));
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(40, kWidth - 40), y(40, kHeight - 200);
  std::uniform_real_distribution<double> radius(4, 12);
  QList<QPointF> centres;
  QPainter p(&image);
  p.setPen(QPen(QColor(20, 30, 40), 2));
  for (int i = 0; i < kDots; ++i) {
    const QPointF c(x(random), y(random));
    if (i > 0 && i % 9 != 0) {
      // Joined to the nearest earlier dot, as a node-link drawing is.
      QPointF nearest = centres.first();
      for (const QPointF& o : centres)
        if (QLineF(c, o).length() < QLineF(c, nearest).length()) nearest = o;
      p.drawLine(c, nearest);
    }
    centres << c;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 30, 40));
  for (const QPointF& c : centres) {
    const double r = radius(random);
    p.drawEllipse(c, r, r);
  }
  for (int line = 0; line < 20; ++line)
    for (int column = 0; column < 2; ++column)
      p.drawRect(100 + column * 900, 900 + line * 8, 300 + (line * 37) % 400, 5);
  return image;
}

// Smooth colour fields under per-pixel noise.
QImage photo() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> grain(-28, 28);
  for (int yy = 0; yy < kHeight; ++yy) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(yy));
    for (int xx = 0; xx < kWidth; ++xx) {
      const int r = 90 + 80 * xx / kWidth + grain(random);
      const int g = 60 + 120 * yy / kHeight + grain(random);
      const int b = 140 - 60 * (xx + yy) / (kWidth + kHeight) + grain(random);
      row[xx] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    }
  }
  return image;
}

struct Picture {
  QImage image;
  QorPixels::Raster raster;
  QorPixels::Mask mask;
};

const Picture& picture(bool isPhoto) {
  static const Picture pictures[2] = {
      [] {
        const QImage image = lineArt();
        const QorPixels::Raster raster = *ReferenceShotStudy::rasterOf(image);
        return Picture{image, raster, raster.foregroundMask(0.33)};
      }(),
      [] {
        const QImage image = photo();
        const QorPixels::Raster raster = *ReferenceShotStudy::rasterOf(image);
        return Picture{image, raster, raster.foregroundMask(0.33)};
      }(),
  };
  return pictures[isPhoto ? 1 : 0];
}

cv::Mat matOf(const QorPixels::Mask& mask) {
  return cv::Mat(mask.height(), mask.width(), CV_8U, const_cast<uint8_t*>(mask.bits.data()));
}

int openCvCount(const QorPixels::Mask& mask) {
  cv::Mat labels, stats, centroids;
  return cv::connectedComponentsWithStats(matOf(mask), labels, stats, centroids, 8, CV_32S) - 1;
}

// The result checks: a frame of line art reads as dots and strokes on paper,
// the photograph as a photograph.
bool tileHolds(const QorPixels::Tile& tile, bool isPhoto) {
  if (isPhoto) return tile.coverage > 0 && picture(true).raster.isPhotographic();
  return tile.background == "#FAF8F0" && tile.nodeCount >= kDots * 3 / 4 &&
         tile.nodeCount <= kDots && tile.strokeCount > 20 && tile.coverage < 0.25;
}

void measureFrame(benchmark::State& state, bool isPhoto) {
  state.SetLabel(BenchMedia::loadLabel());
  const Picture& pic = picture(isPhoto);
  const QorPixels::Tile tile = QorPixels::measure(pic.raster, 0);
  if (!tileHolds(tile, isPhoto)) return state.SkipWithError("the tile does not read the picture");
  for (auto _ : state) {
    const std::optional<QorPixels::Raster> raster = ReferenceShotStudy::rasterOf(pic.image);
    benchmark::DoNotOptimize(QorPixels::measure(*raster, 1.0));
  }
}

void blobs(benchmark::State& state, bool isPhoto) {
  state.SetLabel(BenchMedia::loadLabel());
  const Picture& pic = picture(isPhoto);
  const QorPixels::BlobSplit split = pic.mask.blobs();
  if (!isPhoto && int(split.nodes.size()) < kDots * 3 / 4)
    return state.SkipWithError("the dots were not found");
  for (auto _ : state) benchmark::DoNotOptimize(pic.mask.blobs());
}

bool componentsAgree(const QorPixels::Mask& mask) {
  return int(mask.components(1).size()) == openCvCount(mask);
}

void components(benchmark::State& state, bool isPhoto) {
  state.SetLabel(BenchMedia::loadLabel());
  const Picture& pic = picture(isPhoto);
  if (!componentsAgree(pic.mask)) return state.SkipWithError("component counts differ");
  for (auto _ : state) benchmark::DoNotOptimize(pic.mask.components(1));
}

void openCv(benchmark::State& state, bool isPhoto) {
  state.SetLabel(BenchMedia::loadLabel());
  const Picture& pic = picture(isPhoto);
  if (!componentsAgree(pic.mask)) return state.SkipWithError("component counts differ");
  for (auto _ : state) benchmark::DoNotOptimize(openCvCount(pic.mask));
}

// Ours and the peer in turn on the same mask, each timed alike.
void versusOpenCv(benchmark::State& state, bool isPhoto, bool wholeSplit) {
  state.SetLabel(BenchMedia::loadLabel());
  const Picture& pic = picture(isPhoto);
  if (!componentsAgree(pic.mask)) return state.SkipWithError("component counts differ");
  using Clock = std::chrono::steady_clock;
  double ours = 0;
  double peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (wholeSplit)
      benchmark::DoNotOptimize(pic.mask.blobs());
    else
      benchmark::DoNotOptimize(pic.mask.components(1));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(openCvCount(pic.mask));
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["oursMs"] = ours / n * 1000;
  state.counters["openCvMs"] = peer / n * 1000;
  state.counters["speedVsOpenCV"] = ours > 0 ? peer / ours : 0;
}

void traceLineArt(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const Picture& pic = picture(false);
  const QorPixels::BlobSplit split = pic.mask.blobs();
  const QorPixels::Mask lines = pic.raster.foregroundMask(0.14);
  const QorPixels::Trace check = QorPixels::trace(split, pic.mask, lines);
  if (!check.isLineArt || check.walkedEdges < kDots / 3)
    return state.SkipWithError("the drawing was not traced");
  for (auto _ : state) benchmark::DoNotOptimize(QorPixels::trace(split, pic.mask, lines));
  state.counters["walkedEdges"] = double(check.walkedEdges);
}

void tightenLineArt(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const Picture& pic = picture(false);
  QList<QorPixels::Box> boxes;
  for (int line = 0; line < 20; ++line)
    for (int column = 0; column < 2; ++column)
      boxes << QorPixels::Box{(90.0 + column * 900) / kWidth, (896.0 + line * 8) / kHeight,
                              500.0 / kWidth, 12.0 / kHeight};
  for (const QorPixels::Box& box : boxes)
    if (!pic.mask.tighten(box, 0.01, false, 1))
      return state.SkipWithError("a text line was not tightened");
  for (auto _ : state)
    for (const QorPixels::Box& box : boxes)
      benchmark::DoNotOptimize(pic.mask.tighten(box, 0.01, false, 1));
}

// 4 s of 1080p at 25 fps: the line art wiped on from the left.
QString buildingShot() {
  static const QString path = [] {
    const QString still = BenchMedia::folder() + QStringLiteral("/pixels-line-art.png");
    if (!QFileInfo::exists(still)) {
      QDir().mkpath(BenchMedia::folder());
      if (!lineArt().save(still)) return QString();
    }
    return BenchMedia::madeOnce(QStringLiteral("pixels-building-4s-1080p.mp4"),
                                {"-loop",
                                 "1",
                                 "-framerate",
                                 "25",
                                 "-i",
                                 still,
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "color=c=0xFAF8F0:s=1920x1080:r=25",
                                 "-filter_complex",
                                 "[0:v][1:v]overlay=x='t*480':y=0:eval=frame,format=yuv420p",
                                 "-t",
                                 "4",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "veryfast",
                                 "-g",
                                 "50"});
  }();
  return path;
}

void study(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const QString file = buildingShot();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the shot");
  const auto run = [&] {
    return QtConcurrent::run([&]() -> std::optional<ReferenceShotStudy::Study> {
             try {
               return ReferenceShotStudy::study(file, 0, 4, 16);
             } catch (...) {
               return std::nullopt;
             }
           })
        .result();
  };
  const std::optional<ReferenceShotStudy::Study> check = run();
  if (!check || check->tiles.size() != 16 || check->frameWidth != 1280 ||
      !(check->tiles.first().nodeCount < check->tiles.last().nodeCount) || !check->trace)
    return state.SkipWithError("the study did not read the building shot");
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["ofShotLength"] = total / double(state.iterations()) / 4.0;
}

void Measure_lineArt(benchmark::State& s) { measureFrame(s, false); }
void Measure_photo(benchmark::State& s) { measureFrame(s, true); }
void Blobs_lineArt(benchmark::State& s) { blobs(s, false); }
void Blobs_photo(benchmark::State& s) { blobs(s, true); }
void Components_lineArt(benchmark::State& s) { components(s, false); }
void Components_photo(benchmark::State& s) { components(s, true); }
void OpenCV_lineArt(benchmark::State& s) { openCv(s, false); }
void OpenCV_photo(benchmark::State& s) { openCv(s, true); }
void VersusOpenCV_components_lineArt(benchmark::State& s) { versusOpenCv(s, false, false); }
void VersusOpenCV_components_photo(benchmark::State& s) { versusOpenCv(s, true, false); }
void VersusOpenCV_blobs_lineArt(benchmark::State& s) { versusOpenCv(s, false, true); }
void VersusOpenCV_blobs_photo(benchmark::State& s) { versusOpenCv(s, true, true); }

}  // namespace

BENCHMARK(Measure_lineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(Measure_photo)->Unit(benchmark::kMillisecond);
BENCHMARK(Blobs_lineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(Blobs_photo)->Unit(benchmark::kMillisecond);
BENCHMARK(Components_lineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCV_lineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(Components_photo)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCV_photo)->Unit(benchmark::kMillisecond);
BENCHMARK(VersusOpenCV_components_lineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(VersusOpenCV_components_photo)->Unit(benchmark::kMillisecond);
BENCHMARK(VersusOpenCV_blobs_lineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(VersusOpenCV_blobs_photo)->Unit(benchmark::kMillisecond);
BENCHMARK(traceLineArt)->Name("Trace/lineArt")->Unit(benchmark::kMillisecond);
BENCHMARK(tightenLineArt)->Name("Tighten/lineArt")->Unit(benchmark::kMicrosecond);
BENCHMARK(study)
    ->Name("Study/16frames_4s_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
