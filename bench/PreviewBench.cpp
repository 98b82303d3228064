// The live preview's throughput and scrub latency on the benchmark timeline
// of ComposerBench: two 1080p H.264 layers (3 s at 30 fps), the upper one
// dissolving in over the whole run, and a text layer.
//
//   preview/<cores>/<height>  frames presented per second, stepping through
//       the programme one frame after another as fast as the engine shows
//       each frame exactly (every layer its own source picture), decoding
//       included; the drawable is 1920×1080 or 960×540. Counter "fps".
//   preview/proxy/<cores>/<height>  the same timeline decoded from the
//       sources' proxies (made once, before timing, by the proxy transcode:
//       1920×1080 and the 960×540 half rendition, which the 540 drawable
//       decodes). Counter "fps".
//   ffmpegGraph/<cores>       the ffmpeg command's filtergraph (xfade +
//       drawtext) on the same sources at 1080p, "-threads" on each input,
//       the graph and the output. Counter "fps" over ffmpeg's own
//       "-benchmark" rtime: its process start and the opening of its inputs
//       are left out, while `preview` counts the opening of its streams
//       (each iteration starts from invalidated media), so the comparison
//       leans, if anything, toward ffmpeg.
//   streamOnly/<cores>        one layer's stream alone, pictures taken as soon
//       as each is exact: the decoding side of `preview`. Counter "fps".
//   scrub/<cores>             from moving the clock to a new place to the
//       first presented frame ("first_ms", a stand-in picture may come
//       first) and to the exact frame ("exact_ms"), mean over the jumps, and
//       the frames composed for a jump ("presents", mean), each checked to
//       end on the exact frame of its place.
//   scrubMemory/<cores>/<clips>  a ruler drag over a document of <clips>
//       six-second 1080p shots (cut from the 60 s colour footage, keyframe
//       every 2 s; 20 clips and 2,000): 240 moves of the paused clock,
//       0.5 s of programme apart and 16 ms apart in time (the pointer's
//       rate), the engine ticked after each as its thread is when woken,
//       then the release, checked to show its exact frame. Counters: the
//       peak resident memory during the drag ("peak_mb", VmHWM reset at
//       its start), the resident memory before it ("base_mb"), the moves
//       that presented a picture ("shown"), the time from the release to
//       the exact frame ("release_ms").
// Cores: 2, or 0 for all (sched_setaffinity, inherited by ffmpeg).
// The engine runs without its render thread and is ticked here, so that a
// frame is counted the moment it is shown.

#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Playback/PreviewTimeline.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/ProxyTranscode.h"
#include "support/BenchMedia.h"
#include "support/ComposeSources.h"
#include "support/OffscreenMain.h"
#include "support/ResidentMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sched.h>

namespace {

using namespace ComposeSources;

constexpr double kRate = 30;

struct ProxyFiles {
  QString full;
  QString half;
};

// The proxies of a source, made once per run in the temporary folder.
std::optional<ProxyFiles> proxiesOf(const QString& source) {
  static QHash<QString, std::optional<ProxyFiles>> made;
  if (const auto it = made.constFind(source); it != made.cend()) return it.value();
  const QString base = QDir::tempPath() + QStringLiteral("/qor-preview-proxy-") +
                       QFileInfo(source).completeBaseName();
  const ProxyFiles files{base + QStringLiteral(".mov"), base + QStringLiteral(".half.mov")};
  std::optional<ProxyFiles> result;
  auto planned = ProxyTranscode::plan(source, {{files.full, ProxyTranscode::kFullLongSide},
                                               {files.half, ProxyTranscode::kHalfLongSide}});
  if (std::holds_alternative<ProxyTranscode::Plan>(planned) &&
      !ProxyTranscode::run(std::get<ProxyTranscode::Plan>(planned)))
    result = files;
  made.insert(source, result);
  return result;
}

PreviewTimeline benchTimeline(bool proxies = false) {
  PreviewTimeline t;
  auto layer = [proxies](const QString& file, double z) {
    PreviewTimeline::Layer l;
    l.key = {QUuid::createUuid(), 0, QUrl::fromLocalFile(file)};
    l.sourceURL = l.key.url;
    if (proxies)
      if (const auto p = proxiesOf(file)) {
        l.key.url = QUrl::fromLocalFile(p->full);
        l.halfURL = QUrl::fromLocalFile(p->half);
      }
    l.start = 0;
    l.end = 3;
    l.zIndex = z;
    return l;
  };
  t.layers.append(layer(first(), 0));
  PreviewTimeline::Layer b = layer(second(), 0.25);
  b.opacityRamp = QorLayer::OpacityRamp{0, 3, 0, 1};
  t.layers.append(b);
  ProjectState titled;
  titled.motions = {title()};
  t.motions = PreviewTimeline::make(titled).motions;
  t.renderSize = QSize(1920, 1080);
  t.frameRate = kRate;
  t.duration = 3;
  return t;
}

// Ticks until frame `index` is shown exactly; returns the uptime of the
// first present and of the exact one (seconds from `since`).
struct Shown {
  double first = -1;
  double exact = -1;
};
Shown showExactly(PreviewEngine& engine, long long index, const QElapsedTimer& since) {
  Shown shown;
  for (;;) {
    const PreviewEngine::StepReport r = engine.renderOnce();
    if (r.presented && shown.first < 0) shown.first = since.nsecsElapsed() / 1e9;
    if (r.presented && r.exact && r.index == index) {
      shown.exact = since.nsecsElapsed() / 1e9;
      return shown;
    }
    if (!r.presented) QThread::usleep(100);
    if (since.elapsed() > 60000) return shown;
  }
}

void previewOf(benchmark::State& state, bool proxies) {
  if (first().isEmpty() || second().isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  if (proxies && (!proxiesOf(first()) || !proxiesOf(second()))) {
    state.SkipWithError("the proxies could not be made");
    return;
  }
  const cpu_set_t before = bindCores(int(state.range(0)));
  const int height = int(state.range(1));
  PreviewEngine engine(PreviewEngine::Options{false});
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(height * 16 / 9, height));
  engine.setSurface(surface);
  engine.setTimeline(benchTimeline(proxies));
  int64_t frames = 0;
  for (auto _ : state) {
    engine.invalidateMedia();  // decode every frame anew
    for (int k = 0; k < kFrames; ++k) {
      engine.clock().pin(k / kRate);
      QElapsedTimer since;
      since.start();
      if (showExactly(engine, k, since).exact < 0) {
        state.SkipWithError("a frame never showed");
        break;
      }
      ++frames;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  restoreCores(before);
}

void preview(benchmark::State& state) { previewOf(state, false); }
void previewFromProxies(benchmark::State& state) { previewOf(state, true); }

// One decoded-frame stream alone, pictures taken one after another as soon
// as each is exact: the decoding side of `preview`.
void streamOnly(benchmark::State& state) {
  if (first().isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  const cpu_set_t before = bindCores(int(state.range(0)));
  int64_t frames = 0;
  for (auto _ : state) {
    auto stream = VideoStream::create(QUrl::fromLocalFile(first()));
    for (int k = 0; k < kFrames; ++k) {
      const double t = k / kRate;
      for (;;) {
        const VideoFrame f = stream->frame(t, 0);
        if (f.sourceSeconds && std::abs(*f.sourceSeconds - t) < 0.5 / kRate) break;
        QThread::usleep(100);
      }
      ++frames;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  restoreCores(before);
}

void scrub(benchmark::State& state) {
  if (first().isEmpty() || second().isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  const cpu_set_t before = bindCores(int(state.range(0)));
  PreviewEngine engine(PreviewEngine::Options{false});
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(960, 540));
  engine.setSurface(surface);
  engine.setTimeline(benchTimeline());
  const double jumps[] = {2.5, 0.7, 1.9, 0.2, 2.8, 1.3};
  double firstSum = 0, exactSum = 0;
  int n = 0;
  std::uint64_t presents = 0;
  for (auto _ : state) {
    engine.invalidateMedia();
    engine.clock().pin(0);
    QElapsedTimer warm;
    warm.start();
    showExactly(engine, 0, warm);  // streams open and loaded
    for (double t : jumps) {
      engine.clock().pin(t);
      engine.markDirty();
      QElapsedTimer since;
      since.start();
      const std::uint64_t presentedBefore = surface->presentedCount();
      const Shown s = showExactly(engine, (long long)std::floor(t * kRate + 1e-6), since);
      presents += surface->presentedCount() - presentedBefore;
      if (s.exact < 0) {
        state.SkipWithError("a jump never showed its exact frame");
        break;
      }
      firstSum += s.first;
      exactSum += s.exact;
      ++n;
    }
  }
  state.counters["first_ms"] = n ? firstSum / n * 1000 : 0;
  state.counters["exact_ms"] = n ? exactSum / n * 1000 : 0;
  state.counters["presents"] = n ? double(presents) / n : 0;
  restoreCores(before);
}

void scrubMemory(benchmark::State& state) {
  const QString footage = BenchMedia::colourFootage();
  if (footage.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the footage");
    return;
  }
  const cpu_set_t before = bindCores(int(state.range(0)));
  const int clips = int(state.range(1));
  ProjectState doc = BenchMedia::shotsOf(footage, clips, 7);
  doc.frameRate = kRate;
  const PreviewTimeline timeline = PreviewTimeline::make(doc);
  constexpr int kMoves = 240;
  constexpr double kStride = 0.5;
  double peakSum = 0, baseSum = 0, releaseSum = 0, shownSum = 0;
  int runs = 0;
  for (auto _ : state) {
    PreviewEngine engine(PreviewEngine::Options{false});
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(QSize(960, 540));
    engine.setSurface(surface);
    engine.setTimeline(timeline);
    engine.clock().pin(0);
    QElapsedTimer warm;
    warm.start();
    if (showExactly(engine, 0, warm).exact < 0) {
      state.SkipWithError("the first frame never showed");
      break;
    }
    const double base = double(ResidentMemory::residentBytes()) / (1024 * 1024);
    ResidentMemory::resetPeak();
    int shown = 0;
    double t = 0;
    for (int m = 1; m <= kMoves; ++m) {
      t = std::fmod(m * kStride, timeline.duration - 1);
      engine.clock().pin(t);
      engine.markDirty();
      if (engine.renderOnce().presented) ++shown;
      QThread::usleep(16000);
    }
    // The release seeks where the drag ended: the clock pinned there again
    // and the engine woken dirty.
    engine.clock().pin(t);
    engine.markDirty();
    QElapsedTimer since;
    since.start();
    const long long last = (long long)std::floor(t * kRate + 1e-6);
    const Shown s = showExactly(engine, last, since);
    const double peak = double(ResidentMemory::peakResidentBytes()) / (1024 * 1024);
    if (s.exact < 0) {
      state.SkipWithError("the release never showed its exact frame");
      break;
    }
    peakSum += peak;
    baseSum += base;
    releaseSum += s.exact;
    shownSum += shown;
    ++runs;
  }
  state.counters["peak_mb"] = runs ? peakSum / runs : 0;
  state.counters["base_mb"] = runs ? baseSum / runs : 0;
  state.counters["release_ms"] = runs ? releaseSum / runs * 1000 : 0;
  state.counters["shown"] = runs ? shownSum / runs : 0;
  state.SetLabel(BenchMedia::loadLabel());
  restoreCores(before);
}

// Arguments: cores (0 = all), drawable height.
BENCHMARK(preview)
    ->Args({2, 1080})
    ->Args({2, 540})
    ->Args({0, 1080})
    ->Args({0, 540})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(previewFromProxies)
    ->Name("preview/proxy")
    ->Args({2, 540})
    ->Args({0, 540})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(streamOnly)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ffmpegGraph)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(scrub)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Arguments: cores, clips.
BENCHMARK(scrubMemory)
    ->Args({2, 20})
    ->Args({8, 20})
    ->Args({2, 2000})
    ->Args({8, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

// Text overlays need fonts, which need a GUI application (offscreen here).
int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
