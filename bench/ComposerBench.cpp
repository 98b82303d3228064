// Composed 1080p frames per second: two video layers, a dissolve between
// them over the whole run and a text layer, decoding included, through the
// compositor and the renderer that export uses; and the same work done by
// the ffmpeg command's own filtergraph (xfade + drawtext) on the same
// sources, run in the same process. Each is measured on 2 cores and on all
// cores (the process and the ffmpeg child bound with sched_setaffinity;
// ffmpeg gets "-threads" for each input, the graph and the output). Both
// are timed the same way, from the decoders' set-up to the last frame: the
// files are opened before the clock starts, and ffmpeg's time is its own
// "-benchmark" rtime, so its process start is left out. The counters "fps"
// of a pair give the ratio ours / ffmpeg.
//
// The sources (3 s at 30 fps, H.264) are made with the ffmpeg command on
// the first run and kept in the temporary folder.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Platform/Media/AssetCache.h"
#include "support/ComposeSources.h"
#include "support/OffscreenMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sched.h>

namespace {

using namespace ComposeSources;

void ours(benchmark::State& state) {
  const QString a = first();
  const QString b = second();
  if (a.isEmpty() || b.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  const cpu_set_t before = bindCores(int(state.range(0)));
  auto composition = std::make_shared<Composition>();
  auto lay = [&](const QString& path) {
    auto asset = AssetCache::asset(QUrl::fromLocalFile(path));
    auto track = composition->addTrack(MediaType::video);
    track->insertTimeRange({MediaTime::make(0, 600), MediaTime::fromSeconds(3)}, asset,
                           asset->tracks(MediaType::video).value().front(),
                           MediaTime::make(0, 600));
    return track->trackID();
  };
  const int32_t ta = lay(a);
  const int32_t tb = lay(b);
  ProjectState project;
  VideoClip ca, cb;
  ca.sourceDuration = cb.sourceDuration = 3;
  project.clips = {ca, cb};
  project.motions = {title()};
  using CompositionBuilder::PlacedLayer;
  const PlacedLayer la{ca.id, ta, {}, 0, 0, 3, {}, QSizeF(1920, 1080), {}, false};
  const PlacedLayer lb{cb.id, tb, {},   0.25, 0, 3, CompositionBuilder::OpacityRamp{0, 1},
                       {},    {}, false};
  const auto vc =
      CompositionBuilder::makeVideoComposition({la, lb}, project, QSize(1920, 1080), true);

  int64_t frames = 0;
  for (auto _ : state) {
    // Timed like ffmpeg's "rtime": from the decoders' set-up to the last
    // frame (the files were opened once, above).
    QElapsedTimer timer;
    timer.start();
    int64_t run = 0;
    VideoCompositionRenderer renderer(*vc, makeCompositionFrameSource(composition));
    renderer.render(kFrames, [&](const RenderedFrame& f) {
      // A dissolve of untouched sources comes mixed in their Y'CbCr samples.
      if (f.frame.size() == QSize(1920, 1080)) ++run;
      benchmark::DoNotOptimize(f.frame.frame.get());
      benchmark::DoNotOptimize(f.frame.image.constBits());
      return true;
    });
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    if (run != kFrames) {
      state.SkipWithError("the renderer did not deliver every 1080p frame");
      break;
    }
    frames += run;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  restoreCores(before);
}

// Argument: cores (0 = all).
BENCHMARK(ours)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ffmpegGraph)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

// Text overlays need fonts, which need a GUI application (offscreen here).
int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
