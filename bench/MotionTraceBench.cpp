// The motion trace of a 12-second 1080p shot read at 15 frames a second:
// 180 frames, 48 still squares and 12 labels sliding in from the left one
// after another (60 elements once all have arrived), from the file to the
// finished trace, beside the ffmpeg command decoding the same frames at
// 360 px.
//
//   Trace/180frames_12s_1080p   ReferenceMotionTrace::trace(file, 0, 12, 15)
//                               on a worker thread (reading included), and
//                               `ffmpeg -i file -vf fps=15,scale=-2:360 -f
//                               null -` (as many decoder and filter
//                               threads as ours) in the same iteration,
//                               each timed as wall time from its start.
//                               Counters: ours_s,
//                               ffmpeg_s, ours_over_ffmpeg (the goal: at
//                               most 2) and matching_share, the part of our
//                               time spent following elements (the tracking
//                               step over frames already measured, timed in
//                               the same iteration).
//
// The trace must give 12 "slide-from-left" entrances and no other before
// any time counts, and ffmpeg must report 180 frames. The shot is made once
// (the frames drawn here, encoded by the ffmpeg command) and kept in the
// benchmarks' media folder. Run it pinned to two cores (ffmpeg inherits
// them); the label notes the load average.
//
//   taskset -c 5,11 build/release/bench/MotionTraceBench

#include "Engine/Recreation/MotionTrace.h"
#include "Engine/Recreation/MotionTraceSteps.h"
#include "Engine/Recreation/PixelStudy.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <optional>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr double kSeconds = 12;
constexpr int kLabels = 12;

QImage shotFrame(double t) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor("#F4EFE6"));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#22304A"));
  for (int k = 0; k < 48; ++k) p.drawRect(QRectF(1100 + (k % 8) * 95, 80 + (k / 8) * 160, 44, 44));
  for (int k = 0; k < kLabels; ++k) {
    const double start = 0.4 * k;
    if (t < start) continue;
    const double u = std::min(1.0, (t - start) / 0.6);
    const double e = 1 - std::pow(1 - u, 3);
    const QRectF box(60 + 300 * e, 40 + k * 84, 560, 56);
    p.drawRoundedRect(box, 28, 28);
  }
  return image;
}

// The shot, drawn here and encoded by ffmpeg from raw frames on its input.
QString shot() {
  const QString file = QDir(BenchMedia::folder()).filePath("motion-trace-12s-1080p.mp4");
  if (QFileInfo(file).size() > 0) return file;
  const QString partial = file + ".partial.mp4";
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel",
                          "error",        "-y",
                          "-f",           "rawvideo",
                          "-pix_fmt",     "bgra",
                          "-s",           QString("%1x%2").arg(kWidth).arg(kHeight),
                          "-r",           QString::number(kFps),
                          "-i",           "-",
                          "-c:v",         "libx264",
                          "-preset",      "veryfast",
                          "-crf",         "20",
                          "-g",           "60",
                          "-pix_fmt",     "yuv420p",
                          partial});
  if (!ffmpeg.waitForStarted(30000)) return {};
  for (int i = 0; i < int(kSeconds * kFps); ++i) {
    const QImage frame = shotFrame(double(i) / kFps);
    ffmpeg.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
    if (!ffmpeg.waitForBytesWritten(60000)) return {};
  }
  ffmpeg.closeWriteChannel();
  if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return {};
  QFile::remove(file);
  return QFile::rename(partial, file) ? file : QString();
}

std::optional<ReferenceMotionTrace::Trace> traced(const QString& file) {
  return QtConcurrent::run([&]() -> std::optional<ReferenceMotionTrace::Trace> {
           try {
             return ReferenceMotionTrace::trace(file, 0, kSeconds, 15);
           } catch (...) {
             return std::nullopt;
           }
         })
      .result();
}

// The frames already read and measured, for timing the tracking step alone.
struct Measured {
  std::vector<ReferenceMotionTrace::TraceFrame> frames;
  ReferenceMotionTrace::CameraEstimate camera;
};

Measured measured(const QString& file) {
  return QtConcurrent::run([&] {
           Measured m;
           for (const ReferenceMotionTrace::Frame& f :
                ReferenceMotionTrace::readFrames(file, 0, kSeconds, 1 / 15.0))
             m.frames.push_back(ReferenceMotionTrace::measureFrame(
                 *ReferenceShotStudy::rasterOf(f.image), f.seconds));
           m.camera = ReferenceMotionTrace::estimateCamera(m.frames, m.frames.front().mask.width(),
                                                           m.frames.front().mask.height(), 15);
           return m;
         })
      .result();
}

// ffmpeg decoding the frames at 360 px: the frames it reported, or -1.
qint64 ffmpegFrames(const QString& file) {
  QProcess ffmpeg;
  // Thread options as ours: the exact reader decodes on min(4, cores + 1)
  // threads and converts on two.
  const QString decoders = QString::number(std::min(4, QThread::idealThreadCount() + 1));
  ffmpeg.start("ffmpeg", {"-hide_banner", "-threads", decoders, "-i", file, "-filter_threads", "2",
                          "-vf", "fps=15,scale=-2:360", "-f", "null", "-"});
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

void traceShot(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const QString file = shot();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the shot");
  const std::optional<ReferenceMotionTrace::Trace> check = traced(file);
  if (!check || check->countCurve.size() != 180 || !check->reliable)
    return state.SkipWithError("the trace did not read 180 frames of graphics");
  int slides = 0, others = 0;
  for (const ReferenceMotionTrace::Track& t : check->tracks)
    if (t.entrance) ++(t.entrance->motion == "slide-from-left" ? slides : others);
  if (slides != kLabels || others != 0)
    return state.SkipWithError("the trace did not find the 12 slides from the left");
  if (ffmpegFrames(file) != 180) return state.SkipWithError("ffmpeg did not give 180 frames");
  const Measured steps = measured(file);

  double ours = 0, peer = 0, matching = 0;
  for (auto _ : state) {
    const double mine = secondsOf([&] { benchmark::DoNotOptimize(traced(file)); });
    state.SetIterationTime(mine);
    ours += mine;
    peer += secondsOf([&] { benchmark::DoNotOptimize(ffmpegFrames(file)); });
    matching += secondsOf([&] {
      benchmark::DoNotOptimize(ReferenceMotionTrace::trackElements(
          steps.frames, steps.frames.front().mask.width(), steps.frames.front().mask.height(), 15,
          steps.camera));
    });
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["ffmpeg_s"] = peer / n;
  state.counters["ours_over_ffmpeg"] = ours / peer;
  state.counters["matching_share"] = matching / ours;
}

BENCHMARK(traceShot)
    ->Name("Trace/180frames_12s_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
