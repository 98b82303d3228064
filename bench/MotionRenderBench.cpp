// The motion renderer at 1080p: ms per frame of image() for a video layer
// repeated 100 times with a blur, and for 30 copies drawn over 8
// motion-blur sub-frames, with the frame memo's hit ratio and the resident
// memory; and an export of footage under a motion clip whose video layer is
// scaled, turned, faded and repeated 3 times, beside the ffmpeg command's
// filtergraph doing the same placement (scale, rotate, colorchannelmixer,
// overlay) on the same sources, both writing H.264 (ultrafast, crf 18).
// Each export round runs ours and the filtergraph in turns on the same 2
// or 3 cores (the process and the ffmpeg child bound with
// sched_setaffinity); ours is timed from the job's start to the last frame
// written, ffmpeg by its own "-benchmark" rtime, and the counters
// "ratioMin", "ratioMedian" and "ratioMax" give the peer's time over ours.
//
// Every run checks its output before its time counts: the frames are
// compared with a reference render, the exports are probed for their
// frame count and their frames at 1.5 s compared with the filtergraph's.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/FrameComposer.h"
#include "Engine/Export/ExportJob.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionRaster.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Platform/Media/ExportProbe.h"
#include "support/ComposeSources.h"
#include "support/OffscreenMain.h"
#include "support/ResidentMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

using namespace ComposeSources;

const QSize kCanvas(1920, 1080);

// The lowest PSNR the export's frame may have against the filtergraph's:
// the two resample, turn and convert each in their own way, so the layers'
// edges and the YUV rounding differ; a misplaced, missing or unfaded layer
// falls far below it.
constexpr double kMotionMinDb = 34;

// The layer's source: the second benchmark source (3 s of 1080p).
MotionLayer videoLayer(const QString& assetId) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::video;
  l.assetId = assetId;
  l.sizeRel = 0.3;
  return l;
}

MotionRenderer::AssetURLProvider provider(const QString& file) {
  return [file](const QString&) -> std::optional<QUrl> { return QUrl::fromLocalFile(file); };
}

// Renders `spec` as export does, checking the frame against a first render
// and timing each frame; counters: ms per frame, memo hit ratio, RSS.
void renderFrames(benchmark::State& state, const MotionSpec& spec) {
  const QString file = second();
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the source");
    return;
  }
  const auto urls = provider(file);
  const std::optional<QImage> reference = MotionRenderer::image(spec, 1.0, kCanvas, true, urls);
  if (!reference || qAlpha(reference->pixel(960, 540)) == 0) {
    state.SkipWithError("the reference frame shows no layer at the centre");
    return;
  }
  const size_t before = ResidentMemory::residentBytes();
  const MotionRenderer::MemoStats memoBefore = MotionRenderer::memoStats();
  int64_t frames = 0;
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    const std::optional<QImage> frame = MotionRenderer::image(spec, 1.0, kCanvas, true, urls);
    if (!frame || *frame != *reference) {
      state.SkipWithError("a frame differs from the reference");
      break;
    }
    ++frames;
  }
  const MotionRenderer::MemoStats memo = MotionRenderer::memoStats();
  const double lookups = double(memo.hits - memoBefore.hits + memo.misses - memoBefore.misses);
  state.counters["memoHitRatio"] = lookups > 0 ? (memo.hits - memoBefore.hits) / lookups : 0;
  state.counters["rssMB"] = double(ResidentMemory::residentBytes()) / (1 << 20);
  state.counters["rssGrowthMB"] =
      (double(ResidentMemory::residentBytes()) - double(before)) / (1 << 20);
  state.counters["msPerFrame"] =
      frames > 0 ? double(clock.nsecsElapsed()) / 1e6 / double(frames) : 0;
}

void blurredRepeats(benchmark::State& state) {
  const cpu_set_t before = bindCores(int(state.range(0)));
  MotionLayer l = videoLayer("clip");
  l.repeatCount = 100;
  l.repeatOffsetX = 0.004;
  l.repeatRotationDeg = 3.6;
  l.repeatOpacity = 0.99;
  l.blur = 8;
  l.x = 0.3;
  MotionSpec spec;
  spec.durationSeconds = 3;
  spec.background = QStringLiteral("#101010");
  spec.layers = {l};
  renderFrames(state, spec);
  restoreCores(before);
}

void motionBlurCopies(benchmark::State& state) {
  const cpu_set_t before = bindCores(int(state.range(0)));
  MotionLayer l = videoLayer("clip");
  l.repeatCount = 30;
  l.repeatOffsetY = 0.01;
  l.repeatRotationDeg = 12;
  l.motionBlurSamples = 8;
  l.y = 0.35;
  MotionAnimation spin;
  spin.property = MotionAnimation::Property::rotation;
  spin.from = 0;
  spin.to = 360;
  spin.endSec = 3;
  spin.easing = MotionAnimation::Easing::linear;
  l.animations = {spin};
  MotionSpec spec;
  spec.durationSeconds = 3;
  spec.layers = {l};
  renderFrames(state, spec);
  restoreCores(before);
}

// ---- export against the filtergraph

// The layer's movie for the export: the second source's pictures with a
// keyframe every half second, as camera footage has (the composer's
// sources have one keyframe in 3 s, and every exact still of such a file
// decodes from that keyframe). Argument 1 of the export benchmarks picks
// the long-GOP source instead.
QString layerSource(bool longGop) {
  if (longGop) return second();
  const QString file = QDir::tempPath() + QStringLiteral("/qor-bench/motion-layer-g15.mp4");
  if (QFileInfo(file).size() > 0) return file;
  QDir().mkpath(QFileInfo(file).path());
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "mandelbrot=size=1920x1080:rate=30,trim=duration=3", "-c:v", "libx264", "-preset",
                "veryfast", "-g", "15", "-pix_fmt", "yuv420p", file});
  if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return QString();
  return file;
}

ProjectState exportProject(const QString& footage, const QString& layerFile) {
  ProjectState s;
  s.ratio = CanvasRatio::wide;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile(footage);
  c.sourceDuration = 3;
  s.clips.append(c);
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(layerFile);
  asset.duration = 3;
  s.library.append(asset);
  MotionLayer l = videoLayer(uuidText(asset.id));
  l.sizeRel = 0.4;
  l.scale = 0.5;
  l.rotationDeg = 10;
  l.opacity = 0.5;
  l.repeatCount = 3;
  l.x = 0.2;
  l.repeatOffsetX = 0.3;
  MotionClip m;
  m.spec.durationSeconds = 3;
  m.spec.layers = {l};
  s.motions = QList<MotionClip>{m};
  return s;
}

// Ours and the filtergraph in turns, a frame of each compared.
void motionExport(benchmark::State& state) {
  const QString a = first();
  const QString b = layerSource(state.range(1) != 0);
  if (a.isEmpty() || b.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  // 768 × 432 turned by 10 degrees fits 832 × 560; centres at x 384, 960,
  // 1536 and y 540.
  const QString graph =
      "[1:v]scale=384:216:flags=bilinear,format=rgba,"
      "rotate=10*PI/180:ow=416:oh=280:c=none:bilinear=1,colorchannelmixer=aa=0.5,"
      "split=3[a][b][c];"
      "[0:v]format=rgba[bg];"
      "[bg][a]overlay=x=176:y=400:format=rgb[t1];"
      "[t1][b]overlay=x=752:y=400:format=rgb[t2];"
      "[t2][c]overlay=x=1328:y=400:format=rgb,format=yuv420p";
  const QString threads = state.range(0) > 0 ? QString::number(state.range(0)) : "0";
  const QStringList peer{"-threads",
                         threads,
                         "-i",
                         a,
                         "-threads",
                         threads,
                         "-i",
                         b,
                         "-filter_complex_threads",
                         threads,
                         "-filter_complex",
                         graph,
                         "-c:v",
                         "libx264",
                         "-preset",
                         "ultrafast",
                         "-crf",
                         "18",
                         "-threads",
                         threads};
  // Every run decodes its stills.
  pairedExport(
      state, exportProject(a, b), kCanvas, "motion-export.mp4", [] { VideoFrameCache::clear(); },
      peer, "motion-peer.mp4", 1.5, kMotionMinDb);
}

// Argument: cores (the first n of the machine; 0 = all).
BENCHMARK(blurredRepeats)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(motionBlurCopies)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
// Arguments: cores (0 = all), long-GOP layer source (1) or not (0).
// Arguments: cores (0 = all), long-GOP layer source (1) or not (0); each
// iteration one round of ours and the filtergraph.
BENCHMARK(motionExport)
    ->ArgsProduct({{2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
